// The timestamp text of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvic_logger::pipeline {

inline constexpr size_t ISO8601_SIZE = 20;
// With milliseconds: "YYYY-MM-DDTHH:MM:SS.mmmZ".
inline constexpr size_t ISO8601_MSEC_SIZE = ISO8601_SIZE + 4;
// Current UTC date and time, "YYYY-MM-DDTHH:MM:SSZ": the engine's system
// clock (Time.get_unix_time_from_system), read at each call, written as the
// engine writes its system date-time; with `milliseconds`, the millisecond
// of that reading before the "Z", so that the records of several processes
// sort in time order.
std::string format_iso8601(bool milliseconds = false);
// The same text into `out`, reusing its room.
void assign_iso8601(std::string &out, bool milliseconds = false);
// The same text, written in `room` (the engine's own, for a reading our text
// can't hold, in `other`): valid while both are.
std::string_view iso8601_text(char (&room)[ISO8601_MSEC_SIZE], std::string &other, bool milliseconds);
// The UTC text of a whole second since 1970 (pure); false for a year outside 0..9999.
bool utc_text_of(int64_t unix_seconds, char (&text)[ISO8601_SIZE]);

} // namespace sorvic_logger::pipeline
