// A level per tag: entries with exactly that tag pass at its level, whatever
// `suppression` says; every other tag still follows `suppression`.
#include "log_support.h"

namespace sorvic_test {
namespace {

// Checks how a level set for one tag decides which entries come out. Each test sets rules, writes
// entries on both sides of them and looks at what reached the console, the engine's warnings or
// errors, or the buffer. The dictionary of rules is also compared through several ways of calling,
// and refused levels must leave it empty. The numbers are passed as levels and also index
// LEVEL_NAMES, so they have to keep its order.
constexpr int VERBOSE = 0;
constexpr int INFO = 1;
constexpr int WARNING = 2;
constexpr int ERROR = 3;

class TagSuppression : public LogTest {
protected:
	void rule(const std::string &tag, int level) { log_call("set_tag_suppression", {Value(tag), Value(level)}); }
};

struct Gate {
	const char *tag;
	int level;
	bool passes;
};

TEST_F(TagSuppression, ATagQuieterThanTheRest) {
	make_logs_folder();
	log_call("set_text_format", {Value("{tag}:{level}")});
	// The rule's own level passes: with 2 set, INFO (1) is dropped and WARNING (2) comes out.
	// Render has no rule, so its VERBOSE entry still gets through.
	rule("Physics", WARNING);
	const Gate cases[] = {
	        {"Physics", VERBOSE, false},
	        {"Physics", INFO, false},
	        {"Physics", WARNING, true},
	        {"Physics", ERROR, true},
	        {"Render", VERBOSE, true},
	        {"Render", INFO, true},
	        // Exactly the tag: case and length count.
	        {"physics", INFO, true},
	        {"Physics2", INFO, true},
	        {"Phys", INFO, true},
	};
	for (const Gate &c : cases) {
		SCOPED_TRACE(std::string(c.tag) + " " + LEVEL_NAMES[c.level]);
		engine.clear_output();
		entry(c.level, Value(c.tag), "m");
		// An entry surfaces in a different list depending on its level, so only the list for this
		// level is read; a dropped entry must leave that list empty.
		const std::vector<std::string> printed = c.level >= ERROR     ? descriptions(engine.errors())
		                                         : c.level == WARNING ? descriptions(engine.warnings())
		                                                              : engine.console();
		const std::string line = std::string(c.tag) + ":" + LEVEL_NAMES[c.level];
		EXPECT_EQ(printed, c.passes ? std::vector<std::string>{line} : std::vector<std::string>{});
	}
}

TEST_F(TagSuppression, ATagLouderThanTheRest) {
	log_call("set_suppression", {Value(ERROR)});
	// 0 lies below the general 3, so Net's entries pass, while Game's WARNING (2) is held to 3 and
	// dropped.
	rule("Net", VERBOSE);
	log_call("set_text_format", {Value("{tag} {message}")});
	entry(VERBOSE, Value("Net"), "kept");
	entry(WARNING, Value("Game"), "dropped");
	entry(INFO, Value::name("Net"), "kept too"); // a StringName tag is the same tag
	EXPECT_EQ(engine.console(), (std::vector<std::string>{"Net kept", "Net kept too"}));
	EXPECT_TRUE(engine.warnings().empty());
	EXPECT_EQ(buffer_count(), 2);
	// The rule doesn't change `suppression` itself.
	EXPECT_EQ(log_call("get_suppression").as_int(), ERROR);
}

TEST_F(TagSuppression, AnEntryDroppedByItsTagReadsNoClock) {
	rule("Noisy", ERROR);
	// Read after the rule is set, so that any difference below can only come from the entry.
	const int ticks = engine.ticks_reads();
	const int datetimes = engine.datetime_reads();
	entry(WARNING, Value("Noisy"), "dropped");
	EXPECT_EQ(engine.ticks_reads(), ticks);
	EXPECT_EQ(engine.datetime_reads(), datetimes);
	EXPECT_TRUE(engine.warnings().empty());
	EXPECT_EQ(buffer_count(), 0);
}

TEST_F(TagSuppression, ReplacedAndClearedRulesAndTheirDictionary) {
	EXPECT_EQ(log_call("get_tag_suppressions").text(), "{  }");
	rule("Net", ERROR);
	rule("Audio", INFO);
	rule("Net", WARNING); // replaces the first
	// Ordered by tag, through both of the engine's calling conventions.
	const std::string both = "{ \"Audio\": 1, \"Net\": 2 }";
	EXPECT_EQ(log_call("get_tag_suppressions").text(), both);
	Value ptr = engine.ptrcall(log, "get_tag_suppressions", {});
	EXPECT_EQ(ptr.type(), gde::TYPE_DICTIONARY);
	EXPECT_EQ(ptr.text(), both);
	Value validated = engine.validated_call(log, "get_tag_suppressions", {});
	EXPECT_EQ(validated.text(), both);

	// INFO (1) is below the replacing WARNING (2). The same entry is kept once the rule is
	// cleared, which shows that the rule alone dropped it.
	entry(INFO, Value("Net"), "dropped");
	EXPECT_EQ(buffer_count(), 0);
	log_call("clear_tag_suppression", {Value("Net")});
	log_call("clear_tag_suppression", {Value("Never set")}); // nothing to remove: no error
	EXPECT_EQ(log_call("get_tag_suppressions").text(), "{ \"Audio\": 1 }");
	entry(INFO, Value("Net"), "kept");
	EXPECT_EQ(buffer_count(), 1);
	EXPECT_TRUE(faults().empty()) << describe(faults());
}

TEST_F(TagSuppression, LevelsOutsideTheLevelsAreRefusedAndAddNoRule) {
	const Value refused[] = {Value(5), Value(-1), Value("WARNING")};
	for (const Value &level : refused) {
		SCOPED_TRACE(level.text());
		engine.clear_output();
		fake::CallResult r = engine.call(log, "set_tag_suppression", {Value("Net"), level});
		// The call itself succeeds; the refusal shows only as a library error.
		EXPECT_EQ(r.error.error, gde::CALL_OK);
		ASSERT_EQ(engine.library_errors().size(), 1u);
		EXPECT_TRUE(contains(engine.library_errors()[0].description, "invalid Level variant"));
	}
	// Drops the error of the last loop pass, which would otherwise be counted with this one.
	engine.clear_output();
	engine.ptrcall(log, "set_tag_suppression", {Value("Net"), Value(7)});
	ASSERT_EQ(engine.library_errors().size(), 1u);
	EXPECT_TRUE(contains(engine.library_errors()[0].description, "invalid Level variant"));
	EXPECT_EQ(log_call("get_tag_suppressions").text(), "{  }");
}

} // namespace
} // namespace sorvic_test
