/*
 * Turns a script value into tag text. Strings and names are used as they are, even when empty; an
 * object goes by the class name of its script, or by its engine class when it has none; what
 * yields no name becomes UNKNOWN_TAG.
 */
#include "script_api/tag.h"

#include "gdextension/classes/engine.h"

namespace sorvic_logger::script_api {

namespace {
constexpr std::string_view SCRIPT_SUFFIX = ".gd";
}

std::string extract_tag_from_variant(gde::ConstVariantPtr value) {
	switch (gde::variant_type(value)) {
		case gde::TYPE_STRING:
			return gde::to_utf8(gde::variant_string(value));
		case gde::TYPE_STRING_NAME:
			return gde::stringify(value);
		case gde::TYPE_OBJECT: {
			gde::ObjectPtr object = gde::variant_to_object(value);
			if (object == nullptr) {
				return UNKNOWN_TAG;
			}
			if (gde::is_script(object)) {
				return extract_class_name_from_script(object);
			}
			const gde::ScriptOf attached(object);
			return attached.script() != nullptr ? extract_class_name_from_script(attached.script())
			                                    : gde::class_of(object);
		}
		default:
			return UNKNOWN_TAG;
	}
}

std::string extract_class_name_from_script(gde::ObjectPtr script) {
	std::string global_name = gde::script_global_name(script);
	if (!global_name.empty()) {
		return global_name;
	}
	const std::string path = gde::resource_path(script);
	if (path.empty()) {
		return UNKNOWN_TAG;
	}
	const size_t slash = path.rfind('/');
	std::string_view file = path;
	if (slash != std::string::npos) {
		file.remove_prefix(slash + 1);
	}
	if (!file.ends_with(SCRIPT_SUFFIX)) {
		return UNKNOWN_TAG;
	}
	file.remove_suffix(SCRIPT_SUFFIX.size());
	return gde::to_pascal_case(file);
}

} // namespace sorvic_logger::script_api
