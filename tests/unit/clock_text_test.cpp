// The UTC text of the engine's clock reading, as the engine writes its
// system date-time: checked at the calendar's edges and against the C library.
#include "pipeline/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

using sorvic_logger::pipeline::ISO8601_SIZE;
using sorvic_logger::pipeline::utc_text_of;

std::string text_of(int64_t seconds) {
	char text[ISO8601_SIZE];
	return utc_text_of(seconds, text) ? std::string(text, ISO8601_SIZE) : std::string("none");
}

TEST(ClockText, CalendarEdges) {
	const struct {
		int64_t seconds;
		const char *text;
	} cases[] = {
	        {0, "1970-01-01T00:00:00Z"},
	        {-1, "1969-12-31T23:59:59Z"},
	        {951782400, "2000-02-29T00:00:00Z"}, // a leap day of a year divisible by 400
	        {4107542399, "2100-02-28T23:59:59Z"},
	        {4107542400, "2100-03-01T00:00:00Z"}, // 2100 is no leap year
	        {1741944413, "2025-03-14T09:26:53Z"},
	        {253402300799, "9999-12-31T23:59:59Z"},
	        {253402300800, "none"}, // five-digit years are left to the engine
	        {-62167219200, "0000-01-01T00:00:00Z"},
	        {-62167219201, "none"},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(text_of(c.seconds), c.text) << c.seconds;
	}
}

TEST(ClockText, MatchesTheCLibrarysUtcCalendar) {
	// Steps of a little over eleven days, from 1970 to 2200 (as far as every C library reaches).
	for (int64_t seconds = 0; seconds < 7258118400; seconds += 9999 * 97 + 13) {
		const std::time_t t = std::time_t(seconds);
		const std::tm *utc = std::gmtime(&t);
		ASSERT_NE(utc, nullptr);
		char expected[80];
		std::snprintf(expected, sizeof(expected), "%04d-%02d-%02dT%02d:%02d:%02dZ", utc->tm_year + 1900,
		        utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec);
		ASSERT_EQ(text_of(seconds), expected) << seconds;
	}
}

} // namespace
