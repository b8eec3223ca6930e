// The registration of "Log": its rows (methods, constants, the property, the
// class text) and the handle of the one Logger behind the singleton.
#pragma once

#include "gdextension/class_binding.h"

namespace sorvic_logger::logger {

class Logger;

extern const gde::ClassSpec LOG_CLASS;

// The one Logger behind the singleton "Log". The engine can make more of the
// class (ClassDB.instantiate("Log")); those are plain objects whose free
// leaves the singleton alone.
Logger *create_singleton();
// Teardown's end of the singleton: destroys it, unless a script freed it
// already (Log.free()), in which case it was written and destroyed then.
void destroy_singleton(Logger *logger);

} // namespace sorvic_logger::logger
