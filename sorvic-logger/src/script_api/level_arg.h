// How a script passes a level to a bound method.
#pragma once

#include "gdextension/variant/arguments.h"
#include "record/level.h"

#include <cstdint>

// Scripts pass levels as int; anything outside the levels is refused before
// the method runs.
template <>
struct gde::ArgHolder<sorvic_logger::record::Level>
        : gde::EnumArgHolder<sorvic_logger::record::Level, int64_t(sorvic_logger::record::LEVELS.size()) - 1,
                  sorvic_logger::record::INVALID_LEVEL_MESSAGE, sorvic_logger::record::LEVEL_TYPE_NAME> {};
