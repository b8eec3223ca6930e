// The only parts of the fake engine that differ between POSIX and Windows:
// loading the library under test and making a fresh temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace fake::detail::platform {

using Symbol = void (*)();

// A handle, or null with a description of why in `error`.
void *open_library(const std::string &path, std::string &error);
Symbol find_symbol(void *library, const char *name);
void close_library(void *library);
// A new, empty folder under the system's temporary folder; empty on failure.
std::filesystem::path make_temp_dir(const std::string &prefix);

} // namespace fake::detail::platform
