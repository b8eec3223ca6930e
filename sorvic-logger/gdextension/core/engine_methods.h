// The engine method binds the library calls, each found once by class, name and
// hash (hashes as the 4.6 engine's extension_api.json gives them).
#pragma once

#include "gdextension/core/interface.h"

namespace gde {

// X(id, class, method, hash, level at which the class exists)
#define SORVIC_ENGINE_METHODS(X)                                                                                       \
	X(engine_register_singleton, "Engine", "register_singleton", 965313290, CORE)                                      \
	X(engine_unregister_singleton, "Engine", "unregister_singleton", 3304788590, CORE)                                 \
	X(time_get_ticks_msec, "Time", "get_ticks_msec", 3905245786, CORE)                                                 \
	X(time_get_datetime_string_from_system, "Time", "get_datetime_string_from_system", 1136425492, CORE)               \
	X(project_settings_has_setting, "ProjectSettings", "has_setting", 3927539163, CORE)                                \
	X(project_settings_get_setting, "ProjectSettings", "get_setting", 223050753, CORE)                                 \
	X(project_settings_set_setting, "ProjectSettings", "set_setting", 402577236, CORE)                                 \
	X(project_settings_set_initial_value, "ProjectSettings", "set_initial_value", 402577236, CORE)                     \
	X(project_settings_set_as_basic, "ProjectSettings", "set_as_basic", 2678287736, CORE)                              \
	X(project_settings_set_restart_if_changed, "ProjectSettings", "set_restart_if_changed", 2678287736, CORE)          \
	X(project_settings_add_property_info, "ProjectSettings", "add_property_info", 4155329257, CORE)                    \
	X(file_access_file_exists, "FileAccess", "file_exists", 2323990056, CORE)                                          \
	X(file_access_open, "FileAccess", "open", 1247358404, CORE)                                                        \
	X(file_access_get_length, "FileAccess", "get_length", 3905245786, CORE)                                            \
	X(file_access_seek, "FileAccess", "seek", 1286410249, CORE)                                                        \
	X(file_access_get_8, "FileAccess", "get_8", 3905245786, CORE)                                                      \
	X(file_access_seek_end, "FileAccess", "seek_end", 1995695955, CORE)                                                \
	X(file_access_store_8, "FileAccess", "store_8", 3067735520, CORE)                                                  \
	X(file_access_flush, "FileAccess", "flush", 3218959716, CORE)                                                      \
	X(ref_counted_unreference, "RefCounted", "unreference", 2240911060, CORE)                                          \
	X(object_get_script, "Object", "get_script", 1214101251, CORE)                                                     \
	X(object_get_class, "Object", "get_class", 201670096, CORE)                                                        \
	X(script_get_global_name, "Script", "get_global_name", 2002593661, CORE)                                           \
	X(resource_get_path, "Resource", "get_path", 201670096, CORE)                                                      \
	X(node_get_name, "Node", "get_name", 2002593661, SCENE)                                                            \
	X(file_access_get_error, "FileAccess", "get_error", 3185525595, CORE)                                              \
	X(file_access_resize, "FileAccess", "resize", 844576869, CORE)                                                     \
	X(dir_access_rename_absolute, "DirAccess", "rename_absolute", 852856452, CORE)                                     \
	X(dir_access_remove_absolute, "DirAccess", "remove_absolute", 166001499, CORE)                                     \
	X(ref_counted_init_ref, "RefCounted", "init_ref", 2240911060, CORE)                                                \
	X(os_add_logger, "OS", "add_logger", 4261188958, CORE)                                                             \
	X(os_remove_logger, "OS", "remove_logger", 4261188958, CORE)                                                       \
	X(time_get_unix_time_from_system, "Time", "get_unix_time_from_system", 1740695150, CORE)                           \
	X(engine_is_editor_hint, "Engine", "is_editor_hint", 36873697, CORE)                                               \
	X(engine_capture_script_backtraces, "Engine", "capture_script_backtraces", 873284517, CORE)                        \
	X(engine_debugger_is_active, "EngineDebugger", "is_active", 2240911060, CORE)                                      \
	X(engine_debugger_send_message, "EngineDebugger", "send_message", 1209351045, CORE)                                \
	X(script_backtrace_get_frame_count, "ScriptBacktrace", "get_frame_count", 3905245786, CORE)                        \
	X(script_backtrace_get_frame_function, "ScriptBacktrace", "get_frame_function", 844755477, CORE)                   \
	X(script_backtrace_get_frame_file, "ScriptBacktrace", "get_frame_file", 844755477, CORE)                           \
	X(script_backtrace_get_frame_line, "ScriptBacktrace", "get_frame_line", 923996154, CORE)                           \
	X(script_backtrace_format, "ScriptBacktrace", "format", 3464456933, CORE)                                          \
	X(file_access_get_size, "FileAccess", "get_size", 1597066294, CORE)                                                \
	X(file_access_get_file_as_string, "FileAccess", "get_file_as_string", 1703090593, CORE)                            \
	X(dir_access_make_dir_absolute, "DirAccess", "make_dir_absolute", 166001499, CORE)                                 \
	X(dir_access_make_dir_recursive_absolute, "DirAccess", "make_dir_recursive_absolute", 166001499, CORE)             \
	X(dir_access_dir_exists_absolute, "DirAccess", "dir_exists_absolute", 2323990056, CORE)                            \
	X(os_get_process_id, "OS", "get_process_id", 3905245786, CORE)                                                     \
	X(os_delay_usec, "OS", "delay_usec", 998575451, CORE)                                                              \
	X(dir_access_open, "DirAccess", "open", 1923528528, CORE)                                                          \
	X(dir_access_list_dir_begin, "DirAccess", "list_dir_begin", 166280745, CORE)                                       \
	X(dir_access_get_next, "DirAccess", "get_next", 2841200299, CORE)                                                  \
	X(dir_access_current_is_dir, "DirAccess", "current_is_dir", 36873697, CORE)                                        \
	X(dir_access_list_dir_end, "DirAccess", "list_dir_end", 3218959716, CORE)

// X(id, variant type, method, hash)
#define SORVIC_BUILTIN_METHODS(X)                                                                                      \
	X(string_to_pascal_case, TYPE_STRING, "to_pascal_case", 3942272618)                                                \
	X(dictionary_set, TYPE_DICTIONARY, "set", 2175348267)                                                              \
	X(dictionary_keys, TYPE_DICTIONARY, "keys", 4144163970)                                                            \
	X(array_size, TYPE_ARRAY, "size", 3173160232)                                                                      \
	X(packed_byte_array_resize, TYPE_PACKED_BYTE_ARRAY, "resize", 848867239)                                           \
	X(array_push_back, TYPE_ARRAY, "push_back", 3316032543)                                                            \
	X(callable_call_deferred, TYPE_CALLABLE, "call_deferred", 3286317445)

// X(id, function, hash)
#define SORVIC_UTILITY_FUNCTIONS(X) X(print, "print", 2648703342)

} // namespace gde
