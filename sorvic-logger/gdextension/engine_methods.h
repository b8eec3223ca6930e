// The engine method binds the library calls, each found once by class, name and
// hash (hashes as the 4.6 engine's extension_api.json gives them).
#pragma once

#include "interface.h"

namespace gde {

// X(id, class, method, hash, level at which the class exists)
#define SORVIC_ENGINE_METHODS(X)                                                                                       \
	X(engine_register_singleton, "Engine", "register_singleton", 965313290, CORE)                                      \
	X(engine_unregister_singleton, "Engine", "unregister_singleton", 3304788590, CORE)                                 \
	X(time_get_ticks_msec, "Time", "get_ticks_msec", 3905245786, CORE)                                                 \
	X(time_get_datetime_string_from_system, "Time", "get_datetime_string_from_system", 1136425492, CORE)               \
	X(file_access_file_exists, "FileAccess", "file_exists", 2323990056, CORE)                                          \
	X(file_access_open, "FileAccess", "open", 1247358404, CORE)                                                        \
	X(file_access_get_length, "FileAccess", "get_length", 3905245786, CORE)                                            \
	X(file_access_seek, "FileAccess", "seek", 1286410249, CORE)                                                        \
	X(file_access_get_8, "FileAccess", "get_8", 3905245786, CORE)                                                      \
	X(file_access_seek_end, "FileAccess", "seek_end", 1995695955, CORE)                                                \
	X(file_access_store_8, "FileAccess", "store_8", 3067735520, CORE)                                                  \
	X(file_access_store_string, "FileAccess", "store_string", 2323990056, CORE)                                        \
	X(file_access_flush, "FileAccess", "flush", 3218959716, CORE)                                                      \
	X(ref_counted_unreference, "RefCounted", "unreference", 2240911060, CORE)                                          \
	X(object_get_script, "Object", "get_script", 1214101251, CORE)                                                     \
	X(object_get_class, "Object", "get_class", 201670096, CORE)                                                        \
	X(script_get_global_name, "Script", "get_global_name", 2002593661, CORE)                                           \
	X(resource_get_path, "Resource", "get_path", 201670096, CORE)                                                      \
	X(node_get_name, "Node", "get_name", 2002593661, SCENE)                                                            \
	X(time_get_unix_time_from_system, "Time", "get_unix_time_from_system", 1740695150, CORE)

// X(id, variant type, method, hash)
#define SORVIC_BUILTIN_METHODS(X)                                                                                      \
	X(string_to_pascal_case, TYPE_STRING, "to_pascal_case", 3942272618)                                                \
	X(dictionary_keys, TYPE_DICTIONARY, "keys", 4144163970)                                                            \
	X(array_size, TYPE_ARRAY, "size", 3173160232)

// X(id, function, hash)
#define SORVIC_UTILITY_FUNCTIONS(X) X(print, "print", 2648703342)

} // namespace gde
