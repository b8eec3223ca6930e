/*
 * Reads and declares project settings through the engine's ProjectSettings singleton, whose
 * pointer is borrowed and not owned. A setting has to exist before its initial value or property
 * info can be attached, so set_setting comes first for a new one.
 */
#include "gdextension/classes/project_settings.h"

namespace gde {

std::optional<ProjectSettings> ProjectSettings::find() {
	const StringName name("ProjectSettings");
	ObjectPtr object = api.global_get_singleton(name.ptr());
	if (object == nullptr) {
		return std::nullopt;
	}
	return ProjectSettings(object);
}

bool ProjectSettings::has_setting(std::string_view name) const {
	const String name_arg(name);
	Bool result = 0;
	call(EngineMethod::project_settings_has_setting, object_, {name_arg.ptr()}, &result);
	return result != 0;
}

void ProjectSettings::get_setting(std::string_view name, VariantPtr r_value) const {
	const String name_arg(name);
	// A missing setting comes back as Nil; has_setting tells whether it exists. The result slot
	// must already hold a constructed Variant, since the engine assigns into it.
	const Variant no_default;
	call(EngineMethod::project_settings_get_setting, object_, {name_arg.ptr(), no_default.ptr()}, r_value);
}

void ProjectSettings::set_setting(std::string_view name, ConstVariantPtr value) const {
	const String name_arg(name);
	// Storing a Nil value removes the setting.
	call(EngineMethod::project_settings_set_setting, object_, {name_arg.ptr(), value}, nullptr);
}

void ProjectSettings::set_initial_value(std::string_view name, ConstVariantPtr value) const {
	const String name_arg(name);
	// The initial value is what the editor reverts to, and a setting equal to it is left out of
	// the saved project file.
	call(EngineMethod::project_settings_set_initial_value, object_, {name_arg.ptr(), value}, nullptr);
}

void ProjectSettings::set_as_basic(std::string_view name, bool basic) const {
	const String name_arg(name);
	const Bool basic_arg = basic ? 1 : 0;
	call(EngineMethod::project_settings_set_as_basic, object_, {name_arg.ptr(), &basic_arg}, nullptr);
}

void ProjectSettings::set_restart_if_changed(std::string_view name, bool restart) const {
	const String name_arg(name);
	const Bool restart_arg = restart ? 1 : 0;
	call(EngineMethod::project_settings_set_restart_if_changed, object_, {name_arg.ptr(), &restart_arg}, nullptr);
}

void ProjectSettings::add_property_info(
        std::string_view name, VariantType type, uint32_t hint, std::string_view hint_string) const {
	// The engine reads these entries by key, so their spelling must stay exactly as it is.
	Dictionary info;
	info.set_string("name", name);
	info.set_int("type", type);
	info.set_int("hint", hint);
	info.set_string("hint_string", hint_string);
	call(EngineMethod::project_settings_add_property_info, object_, {info.ptr()}, nullptr);
}

} // namespace gde
