/*
 * Connects the library to the engine. logger_library_init loads the engine's interface and hands
 * over two callbacks, which the engine then calls level by level. Going up, core registers the
 * version and builder classes, scene registers "Log" and makes its singleton, and editor loads the
 * class help; teardown undoes scene before core. core_initialized tells the scene level whether
 * the core step has run. Exceptions are caught at these entry points, since they must not unwind
 * into the engine.
 */
#include "sorvic_logger.h"

#include "gdextension/classes/engine.h"
#include "gdextension/core/class_binding.h"
#include "gdextension/core/class_doc.h"
#include "gdextension/core/loader.h"
#include "script_api/builder_gd.h"
#include "script_api/log_class.h"
#include "script_api/version.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace sorvic_logger {

namespace {

// Classes of each level, in registration order; teardown goes in reverse.
constexpr std::array<const gde::ClassDef *, 2> CORE_CLASSES{
        &script_api::LOG_VERSION_CLASS, &script_api::LOG_BUILDER_CLASS};
constexpr std::array<const gde::ClassDef *, 3> DOCUMENTED_CLASSES{
        &script_api::LOG_VERSION_CLASS, &script_api::LOG_BUILDER_CLASS, &script_api::LOG_CLASS};

// Engine-thread state: written only by the level callbacks.
bool core_initialized = false;

void initialize_core() {
	script_api::open_builder_room();
	for (const gde::ClassDef *class_def : CORE_CLASSES) {
		gde::register_class(*class_def);
	}
	// Set last: if a step above throws, the flag stays false and the scene level runs the core
	// step again.
	core_initialized = true;
}

void initialize_scene() {
	// On failure "Log" is neither registered nor created, while the classes of the core level stay
	// usable; register_docs then passes over "Log".
	if (!gde::load_methods(gde::INITIALIZATION_SCENE) || !gde::load_singletons()) {
		gde::report_error("sorvic_logger: the engine lacks what \"Log\" needs; the singleton is not registered",
		        "sorvic_logger::SorvicLogger::initialize");
		return;
	}
	gde::register_class(script_api::LOG_CLASS);
	script_api::create_singleton();
}

// The reverse of initialize_scene: the singleton is an instance of LOG_CLASS, so it has to go
// before the class is unregistered.
void deinitialize_scene() {
	script_api::destroy_singleton();
	gde::unregister_class(script_api::LOG_CLASS);
	gde::forget_singletons();
}

void deinitialize_core() {
	for (auto it = CORE_CLASSES.rbegin(); it != CORE_CLASSES.rend(); ++it) {
		gde::unregister_class(**it);
	}
	script_api::close_builder_room();
	core_initialized = false;
	gde::unload_methods();
}

// Run at the editor level, which comes after scene, so by now it is settled whether "Log" was
// registered.
void register_docs() {
	for (const gde::ClassDef *class_def : DOCUMENTED_CLASSES) {
		// "Log" is missing when its level failed: no help for a class the engine doesn't know.
		if (!gde::is_registered(*class_def)) {
			continue;
		}
		gde::load_class_reference(*class_def);
	}
}

// A level callback's step: nothing it throws reaches the engine; it is
// reported as "sorvic_logger: <step> failed", with the exception's text.
template <typename Step>
void at_boundary(std::string_view step, const char *site, Step run) {
	try {
		run();
	} catch (const std::exception &e) {
		gde::report_error("sorvic_logger: " + std::string(step) + " failed: " + e.what(), site);
	} catch (...) {
		gde::report_error("sorvic_logger: " + std::string(step) + " failed", site);
	}
}

} // namespace

void SorvicLogger::initialize(void *, gde::InitializationLevel level) {
	at_boundary("initialisation", "sorvic_logger::SorvicLogger::initialize", [level] {
		switch (level) {
			case gde::INITIALIZATION_CORE:
				initialize_core();
				break;
			case gde::INITIALIZATION_SERVERS:
				break;
			case gde::INITIALIZATION_SCENE:
				// Loaded after the engine passed the lower levels: run them first.
				if (!core_initialized) {
					initialize_core();
				}
				initialize_scene();
				break;
			case gde::INITIALIZATION_EDITOR:
				register_docs();
				break;
			default:
				break;
		}
	});
}

void SorvicLogger::deinitialize(void *, gde::InitializationLevel level) {
	at_boundary("teardown", "sorvic_logger::SorvicLogger::deinitialize", [level] {
		switch (level) {
			case gde::INITIALIZATION_SCENE:
				deinitialize_scene();
				break;
			case gde::INITIALIZATION_CORE:
				deinitialize_core();
				break;
			default:
				break;
		}
	});
}

} // namespace sorvic_logger

extern "C" gde::Bool logger_library_init(
        gde::GetProcAddress get_proc_address, gde::ClassLibraryPtr library, gde::Initialization *r_initialization) {
	try {
		// The order matters: the null check guards the writes below, and the core methods are
		// looked up just when the interface has loaded. Returning 0 tells the engine that the
		// library failed to load.
		if (r_initialization == nullptr || !gde::load_interface(get_proc_address, library) ||
		        !gde::load_methods(gde::INITIALIZATION_CORE)) {
			return 0;
		}
		// With scene as the minimum the engine may load the library after the core level has
		// passed, the case in which initialize runs the core step itself.
		r_initialization->minimum_initialization_level = gde::INITIALIZATION_SCENE;
		r_initialization->userdata = nullptr;
		r_initialization->initialize = &sorvic_logger::SorvicLogger::initialize;
		r_initialization->deinitialize = &sorvic_logger::SorvicLogger::deinitialize;
		return 1;
	} catch (...) {
		return 0;
	}
}
