// The registration of "Log": its rows (methods, constants, the property, the
// class text) and the handle of the one Logger behind the singleton.
#pragma once

#include "gdextension/core/class_binding.h"

namespace sorvic_logger::script_api {

extern const gde::ClassDef LOG_CLASS;

// The one Logger behind the singleton "Log", made once the class is
// registered: configured from the Project Settings, registered under its name,
// the target of releases, with the engine sink started. The engine can make
// more of the class (ClassDB.instantiate("Log")); those are plain objects
// whose free leaves the singleton alone.
void create_singleton();
// Teardown's end of the singleton, in reverse: destroys it, unless a script
// freed it already (Log.free()), in which case it was written and destroyed then.
void destroy_singleton();

} // namespace sorvic_logger::script_api
