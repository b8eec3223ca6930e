#include "pipeline/timestamp.h"

#include "gdextension/classes/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvic_logger::pipeline {

bool utc_text_of(int64_t unix_seconds, char (&text)[ISO8601_SIZE]) {
	// Days to a civil date in the proleptic Gregorian calendar, in 400-year eras.
	const int64_t days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
	const int64_t second_of_day = unix_seconds - days * 86400;
	const int64_t shifted = days + 719468; // from 0000-03-01
	const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
	const int64_t day_of_era = shifted - era * 146097;
	const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	const int64_t month_index = (5 * day_of_year + 2) / 153; // March is 0
	const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
	const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
	const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
	// Four-digit years only: the engine's own text is the one to use for any other.
	if (year < 0 || year > 9999) {
		return false;
	}
	const auto put = [&text](size_t at, int64_t value, size_t digits) {
		for (size_t i = digits; i > 0; --i, value /= 10) {
			text[at + i - 1] = char('0' + value % 10);
		}
	};
	std::memcpy(text, "0000-00-00T00:00:00Z", ISO8601_SIZE);
	put(0, year, 4);
	put(5, month, 2);
	put(8, day, 2);
	put(11, second_of_day / 3600, 2);
	put(14, second_of_day / 60 % 60, 2);
	put(17, second_of_day % 60, 2);
	return true;
}

namespace {

// The text changes once a second: each thread keeps the last one it made.
// Trivially destructible, as a thread-local of a library that unloads must be.
struct Cached {
	int64_t second;
	bool valid;
	char text[ISO8601_SIZE];
};
thread_local Cached cached{};

// Reads the clock into the cache; false when its reading has no text of our
// own. `r_millisecond`: the millisecond of the reading.
bool read_clock(int64_t &r_millisecond) {
	const double now = gde::unix_time_from_system();
	// A reading no whole second can hold gets the engine's own text.
	if (!std::isfinite(now) || std::fabs(now) > 1e13) {
		cached.valid = false;
		return false;
	}
	const double whole = std::floor(now);
	const auto second = int64_t(whole);
	if (!cached.valid || cached.second != second) {
		cached.valid = utc_text_of(second, cached.text);
		cached.second = second;
	}
	r_millisecond = std::min(int64_t((now - whole) * 1000), int64_t(999));
	return cached.valid;
}

// The engine's text has whole seconds only.
std::string engine_text(bool milliseconds) {
	return gde::datetime_string_from_system(true, false) + (milliseconds ? ".000Z" : "Z");
}

} // namespace

std::string format_iso8601(bool milliseconds) {
	std::string text;
	assign_iso8601(text, milliseconds);
	return text;
}

void assign_iso8601(std::string &out, bool milliseconds) {
	char room[ISO8601_MSEC_SIZE];
	std::string other;
	out.assign(iso8601_text(room, other, milliseconds));
}

std::string_view iso8601_text(char (&room)[ISO8601_MSEC_SIZE], std::string &other, bool milliseconds) {
	int64_t millisecond = 0;
	if (!read_clock(millisecond)) {
		other = engine_text(milliseconds);
		return other;
	}
	std::memcpy(room, cached.text, ISO8601_SIZE);
	if (!milliseconds) {
		return {room, ISO8601_SIZE};
	}
	// Up to the seconds, then the millisecond before the "Z".
	room[ISO8601_SIZE - 1] = '.';
	room[ISO8601_SIZE] = char('0' + millisecond / 100);
	room[ISO8601_SIZE + 1] = char('0' + millisecond / 10 % 10);
	room[ISO8601_SIZE + 2] = char('0' + millisecond % 10);
	room[ISO8601_SIZE + 3] = 'Z';
	return {room, ISO8601_MSEC_SIZE};
}

} // namespace sorvic_logger::pipeline
