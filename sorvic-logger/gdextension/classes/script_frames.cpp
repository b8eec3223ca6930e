/*
 * Turns engine script backtraces into plain C++ strings and numbers. One walker visits the objects
 * of an Array in order and lets its visitor stop it: innermost_frame stops at the first backtrace
 * that has a frame, while backtraces_text goes through them all. current_script_frame captures the
 * backtraces itself, then takes the same path as an Array the engine handed over.
 */
#include "gdextension/classes/script_frames.h"

#include "gdextension/classes/engine.h"
#include "gdextension/variant/values.h"

#include <algorithm>

namespace gde {

namespace {

// ScriptBacktrace.format(indent_all, indent_frames): the engine's defaults.
constexpr int64_t FORMAT_INDENT_ALL = 0;
constexpr int64_t FORMAT_INDENT_FRAMES = 4;

int64_t frame_count(ObjectPtr backtrace) {
	int64_t count = 0;
	call(EngineMethod::script_backtrace_get_frame_count, backtrace, {}, &count);
	return count;
}

std::string frame_text(EngineMethod id, ObjectPtr backtrace, int64_t index) {
	String text;
	call(id, backtrace, {&index}, text.ptr());
	return text.utf8();
}

// The backtraces of an Array's elements, in order.
template <typename Visit>
void for_each_backtrace(ConstTypePtr backtraces, Visit &&visit) {
	int64_t count = 0;
	builtin(BuiltinMethod::array_size)(const_cast<TypePtr>(backtraces), nullptr, &count, 0);
	for (int64_t i = 0; i < count; ++i) {
		ConstVariantPtr item = api.array_operator_index_const(backtraces, i);
		// An element that holds no object is skipped; it doesn't end the walk.
		ObjectPtr backtrace = item != nullptr ? variant_to_object(item) : nullptr;
		if (backtrace != nullptr && !visit(backtrace)) {
			return;
		}
	}
}

} // namespace

std::optional<ScriptFrame> innermost_frame(ConstTypePtr backtraces) {
	std::optional<ScriptFrame> frame;
	for_each_backtrace(backtraces, [&frame](ObjectPtr backtrace) {
		// Returning true moves on to the next backtrace, so one without frames doesn't hide a
		// later one that has some.
		if (frame_count(backtrace) == 0) {
			return true;
		}
		int64_t index = 0;
		int64_t line = 0;
		call(EngineMethod::script_backtrace_get_frame_line, backtrace, {&index}, &line);
		frame = ScriptFrame{frame_text(EngineMethod::script_backtrace_get_frame_file, backtrace, 0),
		        uint64_t(std::max<int64_t>(line, 0)),
		        frame_text(EngineMethod::script_backtrace_get_frame_function, backtrace, 0)};
		return false;
	});
	return frame;
}

std::optional<ScriptFrame> current_script_frame() {
	Array backtraces;
	capture_script_backtraces(backtraces);
	return innermost_frame(backtraces.ptr());
}

std::string backtraces_text(ConstTypePtr backtraces) {
	std::string text;
	for_each_backtrace(backtraces, [&text](ObjectPtr backtrace) {
		if (frame_count(backtrace) > 0) {
			String formatted;
			call(EngineMethod::script_backtrace_format, backtrace, {&FORMAT_INDENT_ALL, &FORMAT_INDENT_FRAMES},
			        formatted.ptr());
			// Puts a newline between two texts only where the first lacks one: "a" and "b" give
			// "a\nb", and "a\n" and "b" give the same.
			if (!text.empty() && text.back() != '\n') {
				text += '\n';
			}
			text += formatted.utf8();
		}
		return true;
	});
	return text;
}

} // namespace gde
