// The strict reader that the flood test trusts to reject a bad line.
#include "json_check.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonCheck, AcceptsCompactRecordsRejectsEverythingElse) {
	// The third text is an ordinary literal, so raw two-, three- and four-byte UTF-8 and an
	// unescaped 0x7F reach the reader; JSON demands escapes for control characters only below
	// 0x20.
	const char *const good[] = {
	        R"({"timestamp":"2025-03-14T09:26:53Z","tag":"Network","level":"INFO","message":"Connected","ticks_msec":15234,"attached":{"port":"8080"}})",
	        R"({"m":"a\"b\\c\n\t\u0001\/"})",
	        "{\"m\":\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\x7f\"}",
	        R"({"n":0,"f":-1.5e+3,"a":[true,false,null],"o":{}})",
	};
	// The three texts with a space outside strings fail in compact() before RapidJSON runs; the
	// others, the empty one included, pass it and fail in the reader. The tab is a real one inside
	// a string, which compact() skips.
	const char *const bad[] = {
	        "",
	        "{",
	        R"({"a":"b"} )",
	        R"({"a":"b"}x)",
	        R"({ "a":"b"})",
	        R"({"a" :"b"})",
	        R"({"a":"b",})",
	        "{\"a\":\"tab\there\"}",
	        R"({"a":"\x"})",
	        R"({"a":"\u00g1"})",
	        R"({"a":01})",
	        R"({"a":1.})",
	        R"({"a":"\ud800"})",
	        "{\"a\":\"\xc3\"}",
	        "{\"a\":\"\xc0\xaf\"}",
	        R"({a:"b"})",
	        R"({"a":tru})",
	};
	for (const char *text : good) {
		EXPECT_TRUE(sorvic_test::json::parse(text).has_value()) << text;
	}
	for (const char *text : bad) {
		EXPECT_FALSE(sorvic_test::json::parse(text).has_value()) << text;
	}
	const auto doc = sorvic_test::json::parse(R"({"m":"a\n\u00e9","k":{"x":"1"}})");
	ASSERT_TRUE(doc.has_value());
	EXPECT_EQ(doc->member("m")->text, "a\n\xc3\xa9");
	EXPECT_EQ(doc->member("k")->member("x")->text, "1");
}

} // namespace
