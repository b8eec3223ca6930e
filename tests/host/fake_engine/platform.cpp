// dlopen and mkdtemp on POSIX; LoadLibraryW and a created-if-absent folder on Windows.
#include "platform.h"

#ifdef _WIN32
#include <windows.h>

#include <random>
#include <system_error>
#else
#include <dlfcn.h>

#include <cstdlib>
#endif

namespace fake::detail::platform {

#ifdef _WIN32

namespace {
// Loads a library, looks up its symbols and makes a new temporary folder, with one set of
// definitions for Windows and one for POSIX behind the same signatures. open_library yields the
// handle that find_symbol and close_library take, and fills `error` only when it returns null. On
// Windows the path is taken as UTF-8, and widen converts it with two calls, the first for the
// length and the second for the text.
std::wstring widen(const std::string &utf8) {
	const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
	std::wstring out(static_cast<size_t>(n), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
	return out;
}
} // namespace

void *open_library(const std::string &path, std::string &error) {
	HMODULE module = LoadLibraryW(widen(path).c_str());
	if (module == nullptr) {
		// Read before the string building below can change the thread's last error.
		const DWORD code = GetLastError();
		error = path + ": " + std::system_category().message(static_cast<int>(code));
	}
	return reinterpret_cast<void *>(module);
}

Symbol find_symbol(void *library, const char *name) {
	return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void *library) {
	FreeLibrary(static_cast<HMODULE>(library));
}

std::filesystem::path make_temp_dir(const std::string &prefix) {
	std::error_code ec;
	const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
	if (ec) {
		return {};
	}
	// create_directory fails on an existing name, so a clash with another process just retries.
	std::random_device seed;
	std::mt19937_64 random(seed());
	for (int attempt = 0; attempt < 100; ++attempt) {
		const std::filesystem::path dir = base / (prefix + std::to_string(random() % 1000000000));
		if (std::filesystem::create_directory(dir, ec)) {
			return dir;
		}
	}
	return {};
}

#else

void *open_library(const std::string &path, std::string &error) {
	// RTLD_NOW makes an unresolved symbol fail here, not at its first call; RTLD_LOCAL keeps the
	// library's symbols from resolving those of libraries loaded later.
	void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		error = dlerror();
	}
	return handle;
}

Symbol find_symbol(void *library, const char *name) {
	return reinterpret_cast<Symbol>(dlsym(library, name));
}

void close_library(void *library) {
	dlclose(library);
}

std::filesystem::path make_temp_dir(const std::string &prefix) {
	std::error_code ec;
	const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
	if (ec) {
		return {};
	}
	std::string tmpl = (base / (prefix + "XXXXXX")).string();
	// mkdtemp writes the chosen name over the X's, so it needs a writable buffer, which then holds
	// the path.
	if (mkdtemp(tmpl.data()) == nullptr) {
		return {};
	}
	return tmpl;
}

#endif

} // namespace fake::detail::platform
