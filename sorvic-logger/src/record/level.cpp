/*
 * Checks at compile time that two LEVELS rows sit at their enum values.
 */
#include "record/level.h"

namespace sorvic_logger::record {

static_assert(level_name(Level::FATAL) == "FATAL");
static_assert(LEVELS[static_cast<size_t>(Level::WARNING)].level == Level::WARNING);

} // namespace sorvic_logger::record
