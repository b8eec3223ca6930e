// The context ring under several threads: entries kept and passed on some
// threads while errors bring the ring along and the ring is resized on others.
#include "../json_check.h"
#include "log_threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using fake::Value;
using ContextThreads = sorvic_test::LogThreads;

// Runs writers against a changing context ring, then reads the whole log file back and checks it
// record by record. Suppression at 2 leaves the writers' INFO entries in the ring, from which
// errors bring them into the file marked with a context member, while warnings and errors are
// written directly and unmarked. Every line must parse and no record may appear twice.
TEST_F(ContextThreads, ErrorsAndResizesWhileThreadsWriteWriteEachRecordOnceAndWhole) {
	constexpr int WRITERS = 4;
	constexpr int ENTRIES = 1500;

	std::filesystem::create_directories(engine.os_path("user://logs"));
	engine.call(log, "set_suppression", {Value(2)});
	engine.call(log, "set_context_size", {Value(64)});
	engine.call(log, "set_buffer_size", {Value(16)});

	// Errors and ring sizes changing while the writers keep and pass entries.
	sorvic_test::write_while_changing(
	        WRITERS,
	        [&](int w) {
		        const Value tag("W" + std::to_string(w));
		        for (int i = 0; i < ENTRIES; ++i) {
			        const std::string n = std::to_string(i);
			        engine.call("Log", "info", {tag, Value("i" + n)});
			        if (i % 7 == 0) {
				        engine.call("Log", "warning", {tag, Value("w" + n)});
			        }
		        }
	        },
	        [&](int i) {
		        const int sizes[] = {64, 3, 0, 200, 1};
		        engine.call("Log", "error", {Value("E"), Value("e" + std::to_string(i))});
		        engine.call(log, "set_context_size", {Value(sizes[i % 5])});
	        });
	engine.call(log, "drain", {});

	std::ifstream in(engine.os_path("user://logs/game.jsonl"), std::ios::binary);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_TRUE(text.ends_with("\n"));
	std::set<std::string> seen;
	size_t kept = 0;
	size_t passed = 0;
	for (size_t start = 0; start < text.size();) {
		// The text is known to end with a newline, so a find from inside it always succeeds.
		const size_t end = text.find('\n', start);
		const std::string line = text.substr(start, end - start);
		start = end + 1;
		const auto record = sorvic_test::json::parse(line);
		ASSERT_TRUE(record.has_value()) << line;
		const std::string level = record->member("level")->text;
		const bool marked = record->member("context") != nullptr;
		EXPECT_EQ(marked, level == "INFO") << line;
		(marked ? kept : passed) += 1;
		// Tag and message together are unique: the i and w prefixes keep W2's INFO 14 apart from
		// its WARNING 14.
		EXPECT_TRUE(seen.insert(record->member("tag")->text + ":" + record->member("message")->text).second)
		        << "twice: " << line;
	}
	EXPECT_GT(kept, 0u);
	// Each writer passes 215 warnings (0, 7, up to 1498), so 4 * 214 = 856 is a floor even before
	// the errors are counted.
	EXPECT_GE(passed, size_t(WRITERS * (ENTRIES / 7)));
}

} // namespace
