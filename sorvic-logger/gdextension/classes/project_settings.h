// The engine's ProjectSettings singleton: the calls that define a setting the
// way the engine defines its own (value only when unset, initial value, editor
// hints), and that read it back.
#pragma once

#include "gdextension/variant/values.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace gde {

class ProjectSettings {
public:
	// The engine singleton; none (after the engine's own error) when it is missing.
	static std::optional<ProjectSettings> find();

	bool has_setting(std::string_view name) const;
	// The setting's value, into a constructed Variant.
	void get_setting(std::string_view name, VariantPtr r_value) const;
	void set_setting(std::string_view name, ConstVariantPtr value) const;
	// The value the editor compares with: a setting equal to it isn't saved.
	void set_initial_value(std::string_view name, ConstVariantPtr value) const;
	void set_as_basic(std::string_view name, bool basic) const;
	void set_restart_if_changed(std::string_view name, bool restart) const;
	// Type and editor hint of a setting that exists.
	void add_property_info(std::string_view name, VariantType type, uint32_t hint, std::string_view hint_string) const;

private:
	explicit ProjectSettings(ObjectPtr object) : object_(object) {}
	ObjectPtr object_;
};

} // namespace gde
