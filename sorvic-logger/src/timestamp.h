// The timestamp text of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sorvic_logger::logger {

inline constexpr size_t ISO8601_SIZE = 20;
// Current UTC date and time, "YYYY-MM-DDTHH:MM:SSZ": the engine's system
// clock (Time.get_unix_time_from_system), read at each call, written as the
// engine writes its system date-time.
std::string format_iso8601();
// The same text into `out`, for an entry made at `ticks_msec` (the engine's
// ticks, read just before). The clock is read only when the second may have
// changed since this thread last read it: ticks and clock advance together,
// so within the rest of that second the text is the same. A clock set
// meanwhile shows at the next second.
void assign_iso8601(uint64_t ticks_msec, std::string &out);
// The UTC text of a whole second since 1970 (pure); false for a year outside 0..9999.
bool utc_text_of(int64_t unix_seconds, char (&text)[ISO8601_SIZE]);

} // namespace sorvic_logger::logger
