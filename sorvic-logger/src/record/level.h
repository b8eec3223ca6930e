// Severity of a log entry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sorvic_logger::record {

enum class Level : uint8_t { VERBOSE = 0, INFO = 1, WARNING = 2, ERROR = 3, FATAL = 4 };

struct LevelInfo {
	Level level;
	std::string_view name;
	const char *doc; // plain text; the class reference escapes it
};

inline constexpr std::array<LevelInfo, 5> LEVELS{{
        {Level::VERBOSE, "VERBOSE", "The most detailed level, for tracing."},
        {Level::INFO, "INFO", "The level for normal events."},
        {Level::WARNING, "WARNING",
                "The level for problems the game recovers from. The console shows these entries as warnings."},
        {Level::ERROR, "ERROR",
                "The level for failures. The console shows these entries as errors, and each one flushes the log file "
                "buffer."},
        {Level::FATAL, "FATAL",
                "The most severe level, for failures the game can't continue from. It is logged like "
                "[code]ERROR[/code] and doesn't stop the game."},
}};

inline constexpr char INVALID_LEVEL_MESSAGE[] = "invalid Level variant";
inline constexpr char LEVEL_TYPE_NAME[] = "Level";
// The editor's enumeration hint for a level value.
inline constexpr char LEVEL_HINT[] = "VERBOSE:0,INFO:1,WARNING:2,ERROR:3,FATAL:4";

constexpr std::string_view level_name(Level level) {
	return LEVELS[static_cast<size_t>(level)].name;
}

// ERROR and FATAL entries are shown as engine errors and flush the file buffer.
constexpr bool is_error_level(Level level) {
	return level >= Level::ERROR;
}

} // namespace sorvic_logger::record
