// Fills the interface table and the method binds at start-up (by name and
// hash), and forgets them at teardown.
#pragma once

#include "gdextension/core/interface.h"

namespace gde {

// Loads every interface function by name; false (after an engine error where
// one can be printed) when the engine lacks one or is older than 4.6.
bool load_interface(GetProcAddress get_proc_address, ClassLibraryPtr p_library);

// Looks up the method binds whose classes exist at `level`; false after an
// engine error when one is missing. Called once per level at start-up.
bool load_methods(InitializationLevel level);
// Forgets the binds and cached names; the engine is going away.
void unload_methods();

} // namespace gde
