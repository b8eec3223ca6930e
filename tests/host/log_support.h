// Shared by the host tests that drive "Log" through the fake engine: a booted
// engine, entries written the way scripts write them, and the log file read back.
#pragma once

#include "fake_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace sorvic_test {

using fake::Engine;
using fake::Value;

inline const std::string LIBRARY = SORVIC_LIBRARY_PATH;
inline constexpr const char *LEVEL_METHODS[] = {"verbose", "info", "warning", "error", "fatal"};
inline constexpr const char *LEVEL_NAMES[] = {"VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"};
inline constexpr const char *DEFAULT_PATH = "user://logs/game.jsonl";
inline constexpr const char *CONSOLE_SITE = "sorvic_logger::logger::Logger::write_to_console";
inline constexpr const char *RELEASE_SITE = "sorvic_logger::builder::release";
inline constexpr const char *PANIC = "LogBuilder flush aborted due to panic; log entry dropped";
// What the fake clock says unless a test changes it.
inline constexpr const char *TIMESTAMP = "2025-03-14T09:26:53Z";
inline constexpr uint64_t TICKS = 1234;

inline bool contains(const std::string &text, const std::string &part) {
	return text.find(part) != std::string::npos;
}

inline std::string describe(const std::vector<fake::Message> &messages) {
	std::string out;
	for (const auto &m : messages) {
		out += "\n  " + m.description + " (" + m.function + ")";
	}
	return out;
}

inline std::vector<std::string> descriptions(const std::vector<fake::Message> &messages) {
	std::vector<std::string> out;
	for (const auto &m : messages) {
		out.push_back(m.description);
	}
	return out;
}

inline std::string read_file(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path &path, const std::string &content) {
	std::filesystem::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << content;
}

// Lines without their line feeds; a last line without one is kept as it is.
inline std::vector<std::string> split_lines(const std::string &text) {
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		const size_t end = text.find('\n', start);
		if (end == std::string::npos) {
			lines.push_back(text.substr(start));
			break;
		}
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// The record a passing entry without pairs makes under the fake's default clock.
inline std::string record(const std::string &tag, const std::string &level, const std::string &message,
        const std::string &attached = "") {
	std::string line = std::string("{\"timestamp\":\"") + TIMESTAMP + "\",\"tag\":\"" + tag + "\",\"level\":\"" +
	                   level + "\",\"message\":\"" + message + "\",\"ticks_msec\":" + std::to_string(TICKS);
	if (!attached.empty()) {
		line += ",\"attached\":" + attached;
	}
	return line + "}";
}

// The record of an entry the context ring kept: the same, marked last.
inline std::string kept_record(const std::string &tag, const std::string &level, const std::string &message) {
	std::string line = record(tag, level, message);
	line.pop_back();
	return line + ",\"context\":true}";
}

inline fake::Options with_file_rules(fake::FileRules rules) {
	fake::Options options;
	options.file_rules = rules;
	return options;
}

// Test names for cases run under each platform's file rules.
inline std::string file_rules_name(const testing::TestParamInfo<fake::FileRules> &param_info) {
	return param_info.param == fake::FileRules::posix ? "Posix" : "Windows";
}

// Handles open on log files: not those an instance keeps on its claim.
inline int log_file_handles(const Engine &engine) {
	const std::vector<std::string> paths = engine.open_file_paths();
	return int(std::count_if(paths.begin(), paths.end(), [](const std::string &p) { return !contains(p, ".claim/"); }));
}

// A booted engine with the "Log" singleton, torn down with a leak check.
class LogTest : public testing::Test {
protected:
	explicit LogTest(fake::Options options = {}) : engine(std::move(options)) {}
	void SetUp() override {
		ASSERT_TRUE(engine.boot(LIBRARY)) << describe(engine.errors());
		log = engine.singleton("Log");
		ASSERT_NE(log, nullptr);
	}
	void TearDown() override {
		if (engine.loaded()) {
			engine.stop();
			engine.unload();
		}
		EXPECT_TRUE(engine.leaks().empty()) << testing::PrintToString(engine.leaks());
	}

	// A method of the singleton through the engine's call path.
	Value log_call(const std::string &method, std::vector<Value> args = {}) {
		fake::CallResult r = engine.call(log, method, std::move(args));
		EXPECT_TRUE(r.ok()) << method << ": call error " << r.error.error;
		return r.value;
	}
	int64_t buffer_count() { return log_call("get_buffer_count").as_int(); }
	// Errors other than the console lines of ERROR and FATAL entries.
	std::vector<fake::Message> faults() {
		std::vector<fake::Message> out;
		for (fake::Message &m : engine.errors()) {
			if (m.function != CONSOLE_SITE) {
				out.push_back(std::move(m));
			}
		}
		return out;
	}
	// The library's reports whose text has `text`, each checked for its site and
	// that it stays off the editor's toasts.
	std::vector<std::string> reports_containing(const std::string &text, const std::string &site) {
		std::vector<std::string> out;
		for (const fake::Message &m : engine.library_errors()) {
			if (contains(m.description, text)) {
				EXPECT_EQ(m.function, site) << m.description;
				EXPECT_FALSE(m.editor_notify) << m.description;
				out.push_back(m.description);
			}
		}
		return out;
	}

	// `Log.<level>(tag, message)` as a statement: the builder goes at once.
	void entry(int level, const Value &tag, const std::string &message) {
		fake::CallResult r = engine.call("Log", LEVEL_METHODS[level], {tag, Value(message)});
		ASSERT_TRUE(r.ok());
		ASSERT_EQ(r.value.type(), gde::TYPE_OBJECT);
	}
	void info(const std::string &message) { entry(1, Value("T"), message); }
	// `count` INFO entries with the messages prefix0, prefix1, ... that fill the
	// buffer exactly, so they are written as one batch; their records.
	std::vector<std::string> batch(int count, const std::string &prefix) {
		log_call("set_buffer_size", {Value(count)});
		std::vector<std::string> records;
		for (int i = 0; i < count; ++i) {
			info(prefix + std::to_string(i));
			records.push_back(record("T", "INFO", prefix + std::to_string(i)));
		}
		EXPECT_EQ(buffer_count(), 0);
		return records;
	}

	// The default path's folder, which the engine's user folder lacks until a game makes it.
	void make_logs_folder() { std::filesystem::create_directories(engine.os_path("user://logs")); }
	std::string file(const std::string &path = DEFAULT_PATH) { return read_file(engine.os_path(path)); }
	std::vector<std::string> lines(const std::string &path = DEFAULT_PATH) { return split_lines(file(path)); }
	bool exists(const std::string &path = DEFAULT_PATH) { return std::filesystem::exists(engine.os_path(path)); }

	Engine engine;
	fake::Object *log = nullptr;
};

} // namespace sorvic_test
