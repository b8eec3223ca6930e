// The library's Project Settings: one row per setting. At start-up each is
// defined the way the engine defines its own and its value is applied to the
// Logger through the setter a script would call.
#pragma once

#include "gdextension/core/interface.h"
#include "gdextension/core/joined_text.h"
#include "pipeline/logger.h"
#include "record/level.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace sorvic_logger::script_api {

enum class Kind : uint8_t { boolean, integer, text };

// A setting's value once read and checked: bool and int settings use `number`.
struct SettingValue {
	int64_t number = 0;
	std::string text;
};

struct SettingRow {
	std::string_view name;
	Kind kind;
	int64_t default_number; // bool and int settings
	std::string_view default_text;
	int64_t min; // the int values accepted, or the fewest characters of a text; others are refused
	int64_t max;
	uint32_t hint;
	std::string_view hint_string;
	void (*apply)(pipeline::Logger &logger, const SettingValue &value);
	std::string_view doc; // its line in the class reference of "Log"
	// Applied in the running game only: the editor loads "Log" too, and its own
	// output is not the game's.
	bool game_only = false;
};

inline constexpr int64_t INT32_HIGH = std::numeric_limits<int32_t>::max();

constexpr SettingRow bool_setting(std::string_view name, bool default_value,
        void (*apply)(pipeline::Logger &, const SettingValue &), std::string_view doc) {
	return {name, Kind::boolean, default_value ? 1 : 0, "", 0, 1, gde::PROPERTY_HINT_NONE, "", apply, doc};
}

constexpr SettingRow int_setting(std::string_view name, int64_t default_value, int64_t min, int64_t max, uint32_t hint,
        std::string_view hint_string, void (*apply)(pipeline::Logger &, const SettingValue &), std::string_view doc) {
	return {name, Kind::integer, default_value, "", min, max, hint, hint_string, apply, doc};
}

constexpr SettingRow text_setting(std::string_view name, std::string_view default_value,
        void (*apply)(pipeline::Logger &, const SettingValue &), std::string_view doc) {
	return {name, Kind::text, 0, default_value, 0, 0, gde::PROPERTY_HINT_NONE, "", apply, doc};
}

// A text that names something (a path): empty is refused.
constexpr SettingRow non_empty(SettingRow row) {
	row.min = 1;
	return row;
}

constexpr SettingRow game_only(SettingRow row) {
	row.game_only = true;
	return row;
}

using pipeline::Logger;

// The editor's log viewer opens the file this setting names.
inline constexpr std::string_view LOG_PATH_SETTING = "sorvic_logger/general/log_path";

inline constexpr SettingRow SETTINGS[] = {
        non_empty(text_setting(
                LOG_PATH_SETTING, pipeline::DEFAULT_PATH,
                [](Logger &l, const SettingValue &v) { l.use_log_path(v.text); },
                "the log file path, as [code]set_log_path()[/code] sets it, except that no file is opened at "
                "start-up.")),
        int_setting(
                "sorvic_logger/general/suppression", int64_t(pipeline::DEFAULT_SUPPRESSION), 0,
                int64_t(record::LEVELS.size()) - 1, gde::PROPERTY_HINT_ENUM, record::LEVEL_HINT,
                [](Logger &l, const SettingValue &v) { l.set_suppression(record::Level(v.number)); },
                "the starting [code]suppression[/code], set silently."),
        int_setting(
                "sorvic_logger/general/buffer_size", pipeline::DEFAULT_BUFFER_SIZE, 1, INT32_HIGH,
                gde::PROPERTY_HINT_RANGE, "1,1024,1,or_greater",
                [](Logger &l, const SettingValue &v) { l.set_buffer_size(int32_t(v.number)); },
                "as [code]set_buffer_size()[/code]."),
        int_setting(
                "sorvic_logger/general/tag_width", record::DEFAULT_TAG_WIDTH, 0,
                int64_t(record::TAG_COLUMN_CEILING) - 2, gde::PROPERTY_HINT_RANGE, "0,65533,1",
                [](Logger &l, const SettingValue &v) { l.set_tag_width(int32_t(v.number)); },
                "as [code]set_tag_width()[/code]; at most 65533."),
        text_setting(
                "sorvic_logger/general/text_format", record::DEFAULT_FORMAT,
                [](Logger &l, const SettingValue &v) { l.set_text_format(v.text); },
                "as [code]set_text_format()[/code]."),
        bool_setting(
                "sorvic_logger/general/enable_jsonl", pipeline::DEFAULT_ENABLE_JSONL,
                [](Logger &l, const SettingValue &v) { l.set_enable_jsonl(v.number != 0); },
                "as [code]set_enable_jsonl()[/code]."),
        bool_setting(
                "sorvic_logger/general/timestamp_msec", pipeline::DEFAULT_TIMESTAMP_MSEC,
                [](Logger &l, const SettingValue &v) { l.use_timestamp_msec(v.number != 0); },
                "the timestamp of the file's records and the console lines has milliseconds "
                "([code]2026-12-21T12:35:26.123Z[/code], still ISO 8601), so that the records of several instances "
                "merge in time order; off, it has whole seconds."),
        bool_setting(
                "sorvic_logger/general/report_script_site", pipeline::DEFAULT_REPORT_SCRIPT_SITE,
                [](Logger &l, const SettingValue &v) { l.use_report_script_site(v.number != 0); },
                "the engine warnings and errors of WARNING, ERROR and FATAL entries name the script's function, "
                "file and line as where they were reported (so that the Debugger's Errors tab leads to the script), "
                "instead of the library's console writer."),
        int_setting(
                "sorvic_logger/general/context_size", pipeline::DEFAULT_CONTEXT_SIZE, 0, INT32_HIGH,
                gde::PROPERTY_HINT_RANGE, "0,1000,1,or_greater",
                [](Logger &l, const SettingValue &v) { l.set_context_size(int32_t(v.number)); },
                "as [code]set_context_size()[/code]; 0, the default, for none."),
        int_setting(
                "sorvic_logger/files/max_file_size_kb", output::DEFAULT_MAX_FILE_SIZE_KB, 0, INT32_HIGH,
                gde::PROPERTY_HINT_RANGE, "0,1048576,1,or_greater,suffix:KiB",
                [](Logger &l, const SettingValue &v) { l.set_max_file_size_kb(int32_t(v.number)); },
                "as [code]set_max_file_size_kb()[/code]; 0 for no limit."),
        int_setting(
                "sorvic_logger/files/max_files", output::DEFAULT_MAX_FILES, 1, INT32_HIGH, gde::PROPERTY_HINT_RANGE,
                "1,100,1,or_greater", [](Logger &l, const SettingValue &v) { l.set_max_files(int32_t(v.number)); },
                "as [code]set_max_files()[/code]."),
        bool_setting(
                "sorvic_logger/files/record_source", pipeline::DEFAULT_RECORD_SOURCE,
                [](Logger &l, const SettingValue &v) { l.use_record_source(v.number != 0); },
                "records of script entries carry where they were made, as a [code]source[/code] member (the "
                "script's [code]file[/code], [code]line[/code] and [code]function[/code]) after the pairs; other "
                "records stay as they are."),
        game_only(bool_setting(
                "sorvic_logger/capture/engine_errors", pipeline::DEFAULT_CAPTURE_ENGINE_ERRORS,
                [](Logger &l, const SettingValue &v) { l.set_capture_engine_errors(v.number != 0); },
                "as [code]set_capture_engine_errors()[/code].")),
};

inline constexpr std::string_view SETTINGS_INTRO =
        "Project Settings under [code]sorvic_logger/[/code] (with Advanced Settings on) give the configuration the "
        "game starts with. They are read once, when the singleton is created, so a change takes effect at the next "
        "start; the methods still change everything while the game runs. A setting of the wrong type or out of range "
        "is reported and its default is used.";

inline constexpr std::string_view DOC_LINE_START = "[br][code]";
inline constexpr std::string_view DOC_LINE_NAME_END = "[/code]: ";
inline constexpr std::string_view DOC_GAME_ONLY =
        " In the running game only: the editor, which loads [code]Log[/code] too, ignores this setting (the method "
        "works there).";

constexpr size_t settings_doc_size() {
	size_t size = SETTINGS_INTRO.size();
	for (const SettingRow &row : SETTINGS) {
		size += DOC_LINE_START.size() + row.name.size() + DOC_LINE_NAME_END.size() + row.doc.size();
		size += row.game_only ? DOC_GAME_ONLY.size() : 0;
	}
	return size;
}

// The intro, then one line per setting: its name and what it sets.
inline constexpr gde::JoinedText<settings_doc_size()> SETTINGS_DOC = [] {
	gde::JoinedText<settings_doc_size()> out;
	out.append(SETTINGS_INTRO);
	for (const SettingRow &row : SETTINGS) {
		out.append(DOC_LINE_START);
		out.append(row.name);
		out.append(DOC_LINE_NAME_END);
		out.append(row.doc);
		if (row.game_only) {
			out.append(DOC_GAME_ONLY);
		}
	}
	return out;
}();
static_assert(SETTINGS_DOC.length == settings_doc_size());

// Defines every setting (registering it when the project lacks it) and applies
// its value to `logger`, a game-only one not in the editor; a value that can't
// be used is reported and the setting's default applied instead.
void apply_project_settings(pipeline::Logger &logger);

} // namespace sorvic_logger::script_api
