// Where a script is: the innermost frame of the running script on this
// thread, and what an engine error's script backtraces (ScriptBacktrace,
// Godot 4.5 and newer) tell.
#pragma once

#include "gdextension/core/interface.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gde {

struct ScriptFrame {
	std::string file;
	uint64_t line = 0; // a negative line from the engine reads 0
	std::string function;
};

// Engine.capture_script_backtraces(false): the innermost frame of the first
// language with one; none outside scripts (and in builds without script debug info).
std::optional<ScriptFrame> current_script_frame();
// The same of an Array of ScriptBacktrace the engine handed over.
std::optional<ScriptFrame> innermost_frame(ConstTypePtr backtraces);
// Each backtrace as the engine formats it, one after another; empty when none has a frame.
std::string backtraces_text(ConstTypePtr backtraces);

} // namespace gde
