/*
 * Stops the build if FATAL's name or WARNING's table index drifts.
 */
#include "level.h"

namespace sorvic_logger::level {

static_assert(level_name(Level::FATAL) == "FATAL");
static_assert(LEVELS[static_cast<size_t>(Level::WARNING)].level == Level::WARNING);

} // namespace sorvic_logger::level
