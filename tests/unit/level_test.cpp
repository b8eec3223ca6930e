// Level names and the rule for level arguments from scripts.
#include "record/level.h"
#include "script_api/level_arg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using sorvic_logger::record::is_error_level;
using sorvic_logger::record::Level;
using sorvic_logger::record::level_name;
using LevelArg = gde::ArgHolder<Level>;

// One row feeds both tests below: value is an int64_t so its address can go straight to from_ptr,
// and the severity test casts the same number to Level.
struct NamedLevel {
	int64_t value;
	const char *name;
	bool error;
};

constexpr NamedLevel NAMED[] = {
        {0, "VERBOSE", false}, {1, "INFO", false}, {2, "WARNING", false}, {3, "ERROR", true}, {4, "FATAL", true}};

TEST(Level, NamesAndSeverityByValue) {
	for (const NamedLevel &expected : NAMED) {
		const auto level = static_cast<Level>(expected.value);
		EXPECT_EQ(level_name(level), expected.name) << expected.value;
		EXPECT_EQ(is_error_level(level), expected.error) << expected.name;
	}
}

TEST(Level, ValidArgumentsMapToTheirLevel) {
	for (const NamedLevel &expected : NAMED) {
		LevelArg arg;
		// A refused value must end the test here, since get() on the next line is read only after
		// a conversion that succeeded.
		ASSERT_EQ(arg.from_ptr(&expected.value), gde::Conversion::ok) << expected.value;
		EXPECT_EQ(level_name(arg.get()), expected.name);
	}
}

TEST(Level, OutOfRangeArgumentsAreRefused) {
	// Both neighbours of the valid range 0 to 4 and both ends of int64_t are here; 256 would pass
	// as 0 if the value were cut to eight bits before the check.
	constexpr int64_t invalid[] = {
	        -1, 5, 7, 99, 256, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
	for (const int64_t value : invalid) {
		LevelArg arg;
		EXPECT_EQ(arg.from_ptr(&value), gde::Conversion::invalid_value) << value;
		EXPECT_EQ(arg.rejection(), "invalid Level variant: given " + std::to_string(value) +
		                                   ", a level is Log.VERBOSE (0) to Log.FATAL (4)");
	}
}

} // namespace
