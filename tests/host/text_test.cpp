// Texts between the engine's Strings and the library's UTF-8: code points come
// through byte for byte as the engine converts them, and the JSON line stays
// valid UTF-8 even where the engine's own conversion is not.
#include "internal.h"
#include "json_check.h"
#include "log_support.h"

namespace sorvic_test {
namespace {

class Text : public LogTest {
protected:
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}
	// A script String holding exactly these code points.
	static Value string_of(const std::u32string &text) {
		Value v;
		alignas(8) unsigned char slot[gde::STRING_SIZE];
		fake::detail::string_new_u32(slot, text);
		const auto from_string = reinterpret_cast<gde::GetVariantFromTypeConstructor>(
		        Engine::get_proc_address("get_variant_from_type_constructor"))(gde::TYPE_STRING);
		fake::detail::var_destroy(v.raw());
		from_string(v.raw(), slot);
		fake::detail::string_destroy(slot);
		return v;
	}
};

TEST_F(Text, CodePointsComeThroughAsTheEngineWritesThem) {
	log_call("set_text_format", {Value("{tag}|{message}")});
	// ASCII is read in blocks of eight code points (four in a short text), the
	// last block ending with the text: others first, last and within such blocks,
	// in the part where the last block overlaps the one before.
	const std::u32string texts[] = {U"", U"Plain", U"Caf\u00e9", U"Four\u00e9", U"Plain caf\u00e9 au lait",
	        U"\u65e5\u672c", U"\U0001F600\U0010FFFF", std::u32string{U'\u00ff', U'\u0800', U'\uffff', U'\U00010000'},
	        U"Eight ok", U"Sixteen, all ok.", U"abc\u00e9ef", U"Eleven \u00e9ok", U"Eight ok\u00e9ok",
	        U"Seventeen, ok \u00e9ok"};
	for (const std::u32string &text : texts) {
		engine.clear_output();
		// The entry is written when the returned builder goes.
		ASSERT_TRUE(engine.call("Log", "info", {string_of(text), string_of(text + U"!")}).ok());
		const std::string utf8 = fake::detail::encode_utf8(text);
		EXPECT_EQ(engine.console(), std::vector<std::string>{utf8 + "|" + utf8 + "!"});
	}
	log_call("drain");
	ASSERT_EQ(lines().size(), std::size(texts));
}

// A builder made while suppressed keeps its texts (short ones as their code
// points, longer ones as the engine's String) and writes them the same once
// suppression is lowered before it goes.
TEST_F(Text, TextsKeptWhileSuppressedComeThroughTheSame) {
	log_call("set_text_format", {Value("{tag}|{message}")});
	const std::u32string thirty_two(32, U'x');
	const std::u32string texts[] = {U"", U"Caf\u00e9", U"\U0001F600\U0010FFFF", thirty_two, thirty_two + U"y",
	        thirty_two.substr(1) + U"\u00e9", U"\u65e5" + thirty_two + U"\u672c"};
	for (const std::u32string &text : texts) {
		engine.clear_output();
		log_call("set_suppression", {Value(4)});
		Value builder = engine.call("Log", "info", {string_of(text), string_of(text + U"!")}).value;
		log_call("set_suppression", {Value(0)});
		builder = Value();
		const std::string utf8 = fake::detail::encode_utf8(text);
		EXPECT_EQ(engine.console(), std::vector<std::string>{utf8 + "|" + utf8 + "!"});
	}
	log_call("drain");
	ASSERT_EQ(lines().size(), std::size(texts));
	EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
}

TEST_F(Text, ALoneSurrogateLeavesTheLineValidUtf8) {
	// The engine writes a lone surrogate as three bytes that are no UTF-8.
	const std::u32string message{U'a', char32_t(0xD800), U'b', char32_t(0xDFFF), U'\u00e9'};
	ASSERT_TRUE(engine.call("Log", "info", {Value("T"), string_of(message)}).ok());
	log_call("drain");
	const std::vector<std::string> written = lines();
	ASSERT_EQ(written.size(), 1u);
	std::string error;
	const auto doc = json::parse(written[0], &error);
	ASSERT_TRUE(doc.has_value()) << error << ": " << written[0];
	// Each of the three bytes is an ill-formed sequence of its own.
	const std::string fffd3 = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
	EXPECT_EQ(doc->member("message")->text, "a" + fffd3 + "b" + fffd3 + "\xC3\xA9");
}

} // namespace
} // namespace sorvic_test
