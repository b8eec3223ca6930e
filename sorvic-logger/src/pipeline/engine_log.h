// The library's engine sink ("LogEngineSink", one of the engine's loggers): it
// learns of engine errors and of the engine's crash report. A crash writes the
// buffered records out; with capture on, every engine error and warning
// becomes a record tagged "Engine".
#pragma once

#include "record/level.h"

#include <cstdint>
#include <string_view>

namespace sorvic_logger::pipeline {

inline constexpr std::string_view ENGINE_TAG = "Engine";

// Adds the engine sink to the engine's loggers once the singleton exists (the scene level).
void start_engine_sink();
// Takes it out of the engine's loggers, before the singleton goes.
void stop_engine_sink();

// The engine tells of a crash only in text: the first line of its crash
// handler's report, or the FATAL error of a check that ends the process, which
// a game may print as well. Either costs an early write of the buffer, nothing
// more.
//
// A line of the engine's crash handler that starts its report: "handle_crash:
// Program crashed with signal 11" (Linux, macOS, Windows signals),
// "CrashHandlerException: Program crashed" (Windows).
bool is_crash_report(std::string_view line);
// A failed engine check that ends the process (CRASH_COND, CRASH_NOW,
// OS.crash()): an error, never a warning, whose code starts "FATAL:".
bool is_fatal_check(int64_t error_type, std::string_view code);
// The record level of an engine ErrorType.
record::Level level_of(int64_t error_type);

} // namespace sorvic_logger::pipeline
