/*
 * Puts each row of SETTINGS into the project and hands its usable value to the Logger.
 * apply_project_settings walks the table in order; for each row define_and_apply registers the
 * setting, reads it back and passes it through checked, which gives either the value or, after
 * refuse has reported the problem, the row's default. The row's own function then makes the Logger
 * call, so a new setting needs a row in the table and no code here. An exception in one row is
 * reported and the next row still runs.
 */
#include "script_api/settings.h"

#include "gdextension/classes/engine.h"
#include "gdextension/classes/project_settings.h"

#include <exception>
#include <optional>

namespace sorvic_logger::script_api {

namespace {

constexpr char APPLY_SITE[] = "sorvic_logger::settings::apply_project_settings";

// checked compares a value's type with this one exactly, so nothing is converted: a float 5.0 in
// an int setting is refused.
gde::VariantType engine_type(Kind kind) {
	switch (kind) {
		case Kind::boolean:
			return gde::TYPE_BOOL;
		case Kind::integer:
			return gde::TYPE_INT;
		case Kind::text:
			break;
	}
	return gde::TYPE_STRING;
}

const char *type_name(Kind kind) {
	switch (kind) {
		case Kind::boolean:
			return "a bool";
		case Kind::integer:
			return "an int";
		case Kind::text:
			break;
	}
	return "a String";
}

// The default as a Variant, for the engine calls and the error text; default_value gives the same
// default in the form a row's function takes.
void make_default(const SettingRow &row, gde::VariantPtr r_value) {
	switch (row.kind) {
		case Kind::boolean:
			gde::set_variant_bool(r_value, row.default_number != 0);
			return;
		case Kind::integer:
			gde::set_variant_int(r_value, row.default_number);
			return;
		case Kind::text:
			gde::set_variant_string(r_value, row.default_text);
			return;
	}
}

SettingValue default_value(const SettingRow &row) {
	return {row.default_number, std::string(row.default_text)};
}

// For a buffer_size of 0 the text says "must be an int from 1 to 2147483647, not 0", then the
// default. Strings are quoted so that an empty one can be seen.
void refuse(const SettingRow &row, gde::ConstVariantPtr value, std::string_view rule) {
	gde::Variant fallback;
	make_default(row, fallback.ptr());
	auto shown = [](gde::ConstVariantPtr v) {
		const bool quoted = gde::variant_type(v) == gde::TYPE_STRING;
		std::string text = quoted ? "\"" : "";
		text += gde::stringify(v);
		text += quoted ? "\"" : "";
		return text;
	};
	std::string text = "sorvic_logger: the project setting ";
	text += row.name;
	text += " must be ";
	text += rule;
	text += ", not ";
	text += shown(value);
	text += "; its default ";
	text += shown(fallback.ptr());
	text += " is used";
	gde::report_error(text, APPLY_SITE);
}

// The setting's value when it is of the row's type and in range; else the
// default, after one report naming the setting.
SettingValue checked(const SettingRow &row, gde::ConstVariantPtr value) {
	if (gde::variant_type(value) != engine_type(row.kind)) {
		refuse(row, value, type_name(row.kind));
		return default_value(row);
	}
	switch (row.kind) {
		case Kind::boolean:
			return {gde::variant_to_bool(value) ? 1 : 0, {}};
		case Kind::integer: {
			const int64_t number = gde::variant_to_int(value);
			// The rows narrow the number to int32_t or a Level, so it must be stopped here:
			// 4294967297 would otherwise become a buffer size of 1.
			if (number < row.min || number > row.max) {
				std::string range = "an int from ";
				range += std::to_string(row.min);
				range += " to ";
				range += std::to_string(row.max);
				refuse(row, value, range);
				return default_value(row);
			}
			return {number, {}};
		}
		case Kind::text:
			break;
	}
	std::string text = gde::stringify(value);
	// The minimum is 1 for a non_empty row and 0 for other texts, so this refuses just the empty
	// string. The maximum isn't used for texts.
	if (int64_t(text.size()) < row.min) {
		refuse(row, value, "a String that is not empty");
		return default_value(row);
	}
	return {0, std::move(text)};
}

// As the engine defines its own settings: the value only when the project has
// none, the default as the initial value (a setting equal to it isn't saved),
// then the editor's type and hint.
void define_and_apply(
        const gde::ProjectSettings &project, const SettingRow &row, pipeline::Logger &logger, bool in_editor) {
	gde::Variant fallback;
	make_default(row, fallback.ptr());
	if (!project.has_setting(row.name)) {
		project.set_setting(row.name, fallback.ptr());
	}
	// Read after a missing setting was given its default, so there is a value to check in both
	// cases.
	gde::Variant value;
	project.get_setting(row.name, value.ptr());
	project.set_initial_value(row.name, fallback.ptr());
	// Not basic, so it is listed with Advanced Settings on; a restart is asked for because the
	// value is read once, at start-up.
	project.set_as_basic(row.name, false);
	project.set_restart_if_changed(row.name, true);
	project.add_property_info(row.name, engine_type(row.kind), row.hint, row.hint_string);
	// Still checked in the editor, where the developer edits it.
	const SettingValue usable = checked(row, value.ptr());
	if (!(row.game_only && in_editor)) {
		row.apply(logger, usable);
	}
}

} // namespace

void apply_project_settings(pipeline::Logger &logger) {
	const std::optional<gde::ProjectSettings> project = gde::ProjectSettings::find();
	if (!project) {
		gde::report_error(
		        "sorvic_logger: the engine has no ProjectSettings; \"Log\" starts with its defaults", APPLY_SITE);
		return;
	}
	const bool in_editor = gde::is_editor_hint();
	for (const SettingRow &row : SETTINGS) {
		try {
			define_and_apply(*project, row, logger, in_editor);
		} catch (const std::exception &e) {
			// The singleton still starts: this setting keeps its default.
			std::string text = "sorvic_logger: the project setting ";
			text += row.name;
			text += " could not be read: ";
			text += e.what();
			gde::report_error(text, APPLY_SITE);
		}
	}
}

} // namespace sorvic_logger::script_api
