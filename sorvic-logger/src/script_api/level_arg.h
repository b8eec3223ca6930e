// How a script passes a level to a bound method.
#pragma once

#include "gdextension/variant/arguments.h"
#include "record/level.h"

#include <cstdint>
#include <string>

namespace sorvic_logger::script_api {

// What a level may be, as a refusal says it: "a level is Log.VERBOSE (0) to Log.FATAL (4)".
inline std::string allowed_levels() {
	const auto constant = [](const record::LevelInfo &info) {
		return "Log." + std::string(info.name) + " (" + std::to_string(int(info.level)) + ")";
	};
	return "a level is " + constant(record::LEVELS.front()) + " to " + constant(record::LEVELS.back());
}

} // namespace sorvic_logger::script_api

// Scripts pass levels as int; anything outside the levels is refused before
// the method runs.
template <>
struct gde::ArgHolder<sorvic_logger::record::Level>
        : gde::EnumArgHolder<sorvic_logger::record::Level, int64_t(sorvic_logger::record::LEVELS.size()) - 1,
                  sorvic_logger::record::INVALID_LEVEL_MESSAGE, sorvic_logger::record::LEVEL_TYPE_NAME,
                  &sorvic_logger::script_api::allowed_levels> {};
