// The library root: the engine's entry function and the level callbacks.
#pragma once

#include "gdextension/core/interface.h"

namespace sorvic_logger {

// The library type: what the engine calls at each initialisation level.
struct SorvicLogger {
	static void initialize(void *userdata, gde::InitializationLevel level);
	static void deinitialize(void *userdata, gde::InitializationLevel level);
};

} // namespace sorvic_logger

#if defined(_WIN32)
#define SORVIC_EXPORT __declspec(dllexport)
#else
#define SORVIC_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SORVIC_EXPORT gde::Bool logger_library_init(
        gde::GetProcAddress get_proc_address, gde::ClassLibraryPtr library, gde::Initialization *r_initialization);
