// Script builders and the release of their entries: what chains of builder
// calls write, inert builders, rejected levels, a failing release, builders
// outliving the singleton, and freeing through every call path.
#include "log_support.h"

#include <functional>
#include <optional>
#include <thread>

namespace sorvic_test {
namespace {

using Script = std::function<void(Engine &)>;

// `target.method(args)`, result dropped as a statement's would be.
void run(Engine &e, const Value &target, const std::string &method, std::vector<Value> args) {
	// The returned reference dies with r when this function ends, so a call leaves the builder's
	// reference count as it was. A failed ASSERT leaves this helper, not the test that called it.
	fake::CallResult r = e.call(target.as_object(), method, std::move(args));
	ASSERT_TRUE(r.ok()) << method;
	ASSERT_EQ(r.value.as_object(), target.as_object()) << method << " returns the builder itself";
}

// The returned Value holds the builder's one reference, so the entry is released when the caller
// lets it go. EXPECT is used because a fatal assertion needs a function that returns void.
Value start(Engine &e, const std::string &method, std::vector<Value> args) {
	fake::CallResult r = e.call("Log", method, std::move(args));
	EXPECT_TRUE(r.ok()) << method;
	return r.value;
}

// One row of the table below. An empty list of records means that the chain must write nothing.
struct Chain {
	const char *what;
	Script script;
	std::vector<std::string> records; // the file lines it makes
};

class Builders : public LogTest {
protected:
	void SetUp() override {
		LogTest::SetUp();
		make_logs_folder();
	}
};

// An entry is written when its builder is freed, not at each call, so what counts is the level and
// message the builder holds at that moment.
TEST_F(Builders, ChainsWriteOneEntryWithTheLastLevel) {
	const Chain cases[] = {
	        {"write without a level",
	                [](Engine &e) {
		                // Nothing gave this builder a level, so freeing it writes no record
		                // although a pair was attached.
		                Value b = start(e, "write", {Value("Net")});
		                run(e, b, "attach", {Value("k"), Value("v")});
	                },
	                {}},
	        {"a level method after a one-call start",
	                [](Engine &e) {
		                // The builder is a temporary: it lives until the end of the full
		                // statement, so "error" still reaches it and replaces both INFO and
		                // "first" before the release.
		                run(e, start(e, "info", {Value("A"), Value("first")}), "error", {Value("second")});
	                },
	                {record("A", "ERROR", "second")}},
	        {"a level set twice",
	                [](Engine &e) {
		                Value b = start(e, "write", {Value("T")});
		                run(e, b, "fatal", {Value("one")});
		                run(e, b, "verbose", {Value("two")});
	                },
	                {record("T", "VERBOSE", "two")}},
	        {"pairs attached before the level stay",
	                [](Engine &e) {
		                Value b = start(e, "write", {Value("T")});
		                run(e, b, "attach", {Value("k"), Value("v")});
		                run(e, b, "warning", {Value("w")});
	                },
	                {record("T", "WARNING", "w", "{\"k\":\"v\"}")}},
	        {"an equal key replaces the value",
	                [](Engine &e) {
		                // The number 2 replaces 1 under the same key and is recorded as the text
		                // "2", since attached values are written as strings.
		                Value b = start(e, "info", {Value("T"), Value("m")});
		                run(e, b, "attach", {Value("port"), Value(1)});
		                run(e, b, "attach", {Value("port"), Value(2)});
	                },
	                {record("T", "INFO", "m", "{\"port\":\"2\"}")}},
	        {"attach_dict: keys as text, the later pair wins",
	                [](Engine &e) {
		                // The int 1 and the String "1" are two keys in the dictionary but the same
		                // text, so they become one pair, and "y", which comes later, stays.
		                run(e, start(e, "info", {Value("T"), Value("m")}), "attach_dict",
		                        {Value::dict({{Value(1), Value("x")}, {Value("1"), Value("y")}})});
	                },
	                {record("T", "INFO", "m", "{\"1\":\"y\"}")}},
	        {"values become their engine text",
	                [](Engine &e) {
		                run(e, start(e, "info", {Value("T"), Value("m")}), "attach_dict",
		                        {Value::dict({{Value("v"), Value::vector2(1.5f, 2.0f)}})});
	                },
	                {record("T", "INFO", "m", "{\"v\":\"(1.5, 2.0)\"}")}},
	        {"tagged equals the level method",
	                [](Engine &e) {
		                // Level 2 is WARNING, so both calls must make the same record. Each result
		                // is dropped at its semicolon, which makes two builders and two records.
		                start(e, "tagged", {Value("T"), Value(2), Value("m")});
		                start(e, "warning", {Value("T"), Value("m")});
	                },
	                {record("T", "WARNING", "m"), record("T", "WARNING", "m")}},
	        {"text escaped, non-ASCII kept",
	                [](Engine &e) {
		                // The quote, backslash, newline, tab and control byte 1 are escaped; the
		                // slash, byte 0x7f and the two UTF-8 bytes of the accented letter go
		                // through unchanged.
		                start(e, "info", {Value("T\xc3\xa9"), Value("a\"b\\c\n\t\x01/\x7f")});
	                },
	                {record("T\xc3\xa9", "INFO", "a\\\"b\\\\c\\n\\t\\u0001/\x7f")}},
	};
	for (const Chain &c : cases) {
		SCOPED_TRACE(c.what);
		engine.clear_output();
		const int freed = engine.freed_instances("LogBuilder");
		// The cases share one log file, so the lines already there are counted first and just the
		// ones after them are compared.
		const size_t before = lines().size();
		c.script(engine);
		log_call("drain");
		const std::vector<std::string> all = lines();
		EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(before), all.end()), c.records);
		// The level decides whether an entry shows as a console line, a warning or an error, so
		// the three are added up: two records need two outputs in total.
		EXPECT_EQ(engine.console().size() + engine.warnings().size() + engine.errors().size(), c.records.size());
		// An ERROR entry is itself shown as an engine error, so the limit is the number of records
		// and not zero.
		EXPECT_TRUE(engine.library_errors().size() <= c.records.size()) << describe(engine.errors());
		// Greater than before, not exactly one more, because the "tagged" case frees two builders.
		EXPECT_GT(engine.freed_instances("LogBuilder"), freed);
		EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
	}
}

// Pairs keep the order they were attached in, on the console line and in the
// record alike; an equal key keeps its first place.
TEST_F(Builders, PairsKeepTheOrderTheyWereAttachedIn) {
	struct Case {
		const char *what;
		Script attach; // on a builder made by Log.info("T", "m")
		std::string line_pairs;
		std::string record_pairs;
	};
	// Static, so that the scripts in the table can call it without capturing anything.
	static const auto attach = [](Engine &e, const Value &b, const char *key, Value value) {
		run(e, b, "attach", {Value(key), std::move(value)});
	};
	const Case cases[] = {
	        {"a chain in call order",
	                [](Engine &e) {
		                Value b = start(e, "info", {Value("T"), Value("m")});
		                attach(e, b, "zeta", Value(1));
		                attach(e, b, "alpha", Value(2));
		                attach(e, b, "mid", Value(3));
	                },
	                "zeta=1, alpha=2, mid=3", "{\"zeta\":\"1\",\"alpha\":\"2\",\"mid\":\"3\"}"},
	        {"an equal key replaces the value in its first place",
	                [](Engine &e) {
		                // The third call finds "b" already there and changes 1 to 3 in place, so
		                // the pairs read b=3, a=2 and not a=2, b=3.
		                Value b = start(e, "info", {Value("T"), Value("m")});
		                attach(e, b, "b", Value(1));
		                attach(e, b, "a", Value(2));
		                attach(e, b, "b", Value(3));
	                },
	                "b=3, a=2", "{\"b\":\"3\",\"a\":\"2\"}"},
	        {"keys of each kind a key can be, past the entry's own room, one replaced there",
	                [](Engine &e) {
		                // Six calls make five pairs: the String "name" at the end equals the text
		                // of the StringName attached first, so 6 takes the place of 1 at the
		                // front.
		                Value b = start(e, "info", {Value("T"), Value("m")});
		                run(e, b, "attach", {Value::name("name"), Value(1)});
		                run(e, b, "attach", {Value::node_path("a/b"), Value(2)});
		                attach(e, b, "cl\u00e9", Value(3));
		                attach(e, b, "a key longer than a short string's room", Value(4));
		                attach(e, b, "e", Value(5));
		                attach(e, b, "name", Value(6));
	                },
	                "name=6, a/b=2, cl\u00e9=3, a key longer than a short string's room=4, e=5",
	                "{\"name\":\"6\",\"a/b\":\"2\",\"cl\u00e9\":\"3\",\"a key longer than a short string's "
	                "room\":\"4\",\"e\":\"5\"}"},
	        {"attach_dict in the dictionary's order",
	                [](Engine &e) {
		                run(e, start(e, "info", {Value("T"), Value("m")}), "attach_dict",
		                        {Value::dict({{Value("zeta"), Value(1)}, {Value("alpha"), Value(2)},
		                                {Value("mid"), Value(3)}})});
	                },
	                "zeta=1, alpha=2, mid=3", "{\"zeta\":\"1\",\"alpha\":\"2\",\"mid\":\"3\"}"},
	        {"attach_dict after attach: new keys after, equal ones in place",
	                [](Engine &e) {
		                // Starting from y=1, x=2, the dictionary adds w=3 at the end and then
		                // changes y to 4 where it stands, giving y=4, x=2, w=3.
		                Value b = start(e, "info", {Value("T"), Value("m")});
		                attach(e, b, "y", Value(1));
		                attach(e, b, "x", Value(2));
		                run(e, b, "attach_dict", {Value::dict({{Value("w"), Value(3)}, {Value("y"), Value(4)}})});
	                },
	                "y=4, x=2, w=3", "{\"y\":\"4\",\"x\":\"2\",\"w\":\"3\"}"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		engine.clear_output();
		const size_t before = lines().size();
		c.attach(engine);
		log_call("drain");
		const std::vector<std::string> all = lines();
		// Fatal, like the console check below, because the next line reads an element that would
		// not exist if nothing had been written.
		ASSERT_EQ(all.size(), before + 1);
		EXPECT_EQ(all.back(), record("T", "INFO", "m", c.record_pairs));
		ASSERT_EQ(engine.console().size(), 1u);
		// Just the end of the line is compared, the message and its pairs between tabs, so the
		// columns before them don't matter here.
		EXPECT_TRUE(engine.console()[0].ends_with("\tm\t" + c.line_pairs)) << engine.console()[0];
	}
}

TEST_F(Builders, TheWorkedExampleByteForByte) {
	// Clock and ticks are pinned so that the whole line can be compared. The two date-times are an
	// hour apart, and the record must carry the first, the UTC one marked Z.
	engine.set_ticks_msec(15234);
	engine.set_datetime("2025-03-14T09:26:53", "2025-03-14T10:26:53");
	{
		// The block frees the builder, and so releases its entry, before drain is called. Without
		// it the file would be read too early.
		Value b = start(engine, "write", {Value("Network")});
		run(engine, b, "info", {Value("Connected")});
		run(engine, b, "attach", {Value("port"), Value(8080)});
	}
	log_call("drain");
	EXPECT_EQ(file(), "{\"timestamp\":\"2025-03-14T09:26:53Z\",\"tag\":\"Network\",\"level\":\"INFO\",\"message\":"
	                  "\"Connected\",\"ticks_msec\":15234,\"attached\":{\"port\":\"8080\"}}\n");
}

TEST_F(Builders, ScriptMadeBuildersAreInert) {
	{
		// Made by the engine and not by "Log", so it has no entry to write. Its methods must still
		// return the builder, which run checks, so that a chain on it doesn't break.
		Value b = engine.instantiate("LogBuilder");
		run(engine, b, "info", {Value("x")});
		run(engine, b, "attach", {Value("k"), Value(1)});
		run(engine, b, "attach_dict", {Value::dict({{Value("a"), Value("b")}})});
		// Three calls each returned the builder, and none of those references may be left over, or
		// it would not be freed at the end of the block.
		EXPECT_EQ(Engine::refcount(b.as_object()), 1);
	}
	EXPECT_EQ(engine.freed_instances("LogBuilder"), 1);
	log_call("drain");
	EXPECT_TRUE(engine.console().empty());
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
	EXPECT_FALSE(exists());
}

TEST_F(Builders, TaggedRejectsAnInvalidLevelAndMakesNoBuilder) {
	// 7 is no level. The call must report it and return null, with no builder left alive and
	// nothing in the buffer.
	fake::CallResult r = engine.call("Log", "tagged", {Value("T"), Value(7), Value("m")});
	EXPECT_TRUE(contains(describe(engine.library_errors()), "invalid Level variant")) << describe(engine.errors());
	EXPECT_EQ(r.value.as_object(), nullptr);
	EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(buffer_count(), 0);
}

TEST_F(Builders, TagColumnCeilingDropsTheEntryOnceAndTheNextIsWritten) {
	// One more than the widest column the Project Settings accept, 65533. The method takes the
	// value, and the failure comes later, when the entry is released.
	log_call("set_tag_width", {Value(65534)});
	engine.clear_output();
	info("lost");
	EXPECT_EQ(descriptions(engine.library_errors()), std::vector<std::string>{PANIC});
	EXPECT_FALSE(engine.library_errors()[0].editor_notify);
	EXPECT_EQ(engine.library_errors()[0].function, RELEASE_SITE);
	EXPECT_TRUE(engine.library_errors()[0].file.ends_with("builder.cpp")) << engine.library_errors()[0].file;
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(buffer_count(), 0);

	// The failed release must leave nothing behind that disturbs the next entry. The one error
	// expected now is the ERROR entry itself, which comes from the console writer.
	log_call("set_tag_width", {Value(32)});
	engine.clear_output();
	entry(3, Value("T"), "written");
	EXPECT_TRUE(engine.errors().size() == 1 && engine.errors()[0].function == CONSOLE_SITE)
	        << describe(engine.errors());
	EXPECT_EQ(lines(), std::vector<std::string>{record("T", "ERROR", "written")});
}

TEST_F(Builders, WidestColumnBelowTheCeilingIsPadded) {
	log_call("set_tag_width", {Value(65533)});
	log_call("set_text_format", {Value("[{tag}]")});
	info("wide");
	ASSERT_EQ(engine.console().size(), 1u);
	// The tag column is 65533 wide and "T" takes one, which leaves 65532 spaces. They go before
	// the bracket, not between it and the tag.
	EXPECT_EQ(engine.console()[0], std::string(65532, ' ') + "[T]");
}

TEST_F(Builders, BuilderOutlivingTheSingletonWritesNothingAndDoesNotCrash) {
	// Held in an optional so that the test chooses when the builder is freed: at the reset below,
	// after "Log" is gone.
	std::optional<Value> late = start(engine, "info", {Value("T"), Value("late")});
	info("buffered");
	engine.deinitialize_level(gde::INITIALIZATION_SCENE);
	EXPECT_EQ(engine.singleton("Log"), nullptr);
	// Nothing called drain, so ending the scene level must itself have written the buffered entry.
	// The late one isn't in the file, as its builder is still held.
	EXPECT_EQ(lines(), std::vector<std::string>{record("T", "INFO", "buffered")});
	// Counted after teardown, so that a single further file call made by the late release would
	// show.
	const size_t calls = engine.file_calls(DEFAULT_PATH).size();
	engine.clear_output();
	late.reset();
	EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
	EXPECT_TRUE(engine.console().empty());
	EXPECT_EQ(engine.file_calls(DEFAULT_PATH).size(), calls);
	EXPECT_EQ(lines().size(), 1u);
	for (const fake::Message &m : engine.errors()) {
		EXPECT_TRUE(m.from_library) << "an engine fault: " << m.description;
	}
}

// An entry made while suppression drops it keeps its texts unread; a builder
// kept while suppression is lowered still writes what it was given, by every
// way the texts arrive, released here or on another thread. The arguments are
// gone by then, so only the builder's own copies can make the record.
TEST_F(Builders, EntriesMadeWhileSuppressedWriteTheirOwnTextsOnceSuppressionIsLowered) {
	const std::string tag = "T\xc3\xa9";
	const std::string message = "kept \xe2\x82\xac \"q\"";
	const std::string escaped = "kept \xe2\x82\xac \\\"q\\\"";
	// At 4 the INFO, WARNING, ERROR and VERBOSE entries made below are all suppressed when they
	// are created.
	log_call("set_suppression", {Value(4)});
	std::vector<Value> kept;
	kept.push_back(start(engine, "info", {Value(tag), Value(message)}));
	// The builders in this list differ in how the texts arrive: a normal call, a ptrcall,
	// StringNames, an object with a NodePath, and a level method called after "write".
	kept.push_back(engine.ptrcall("Log", "warning", {Value(tag), Value(message)}));
	kept.push_back(start(engine, "error", {Value::name(tag), Value::name(message)}));
	fake::Object *node = engine.new_node("Hero");
	kept.push_back(start(engine, "verbose", {Value::object(node), Value::node_path("a/b")}));
	{
		Value b = start(engine, "write", {Value(tag)});
		run(engine, b, "info", {Value(message)});
		// The list takes a second reference and b gives up its own at the end of the block, so the
		// builder lives on in the list alone.
		kept.push_back(b);
	}
	Value other_thread = start(engine, "info", {Value(tag), Value("there")});
	// Dropped while still suppressed: nothing written, nothing kept alive.
	start(engine, "info", {Value(tag), Value("dropped")});
	log_call("set_suppression", {Value(0)});
	// The node goes before its builder is released, yet the record must still say "Node", so the
	// tag can't be looked up at release. It is the class, not the node's name "Hero".
	engine.free_object(node);
	// Emptying each Value drops the last reference, so the entries are released in list order,
	// which is the order of the expected records.
	for (Value &builder : kept) {
		builder = Value();
	}
	// The thread's lambda owns the last reference and is mutable so that it can clear it. Joining
	// before drain makes sure this entry is in the buffer, after the others.
	std::thread([released = std::move(other_thread)]() mutable { released = Value(); }).join();
	log_call("drain");
	EXPECT_EQ(lines(), (std::vector<std::string>{record(tag, "INFO", escaped), record(tag, "WARNING", escaped),
	                           record(tag, "ERROR", escaped), record("Node", "VERBOSE", "a/b"),
	                           record(tag, "INFO", escaped), record(tag, "INFO", "there")}));
	EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
}

// The engine's ways of calling a bound method: with Variants checked at the call, with Variants
// whose types were settled beforehand, and with raw typed pointers. Each hands back the returned
// object differently, so reference counts are tested on all three.
enum class Path { call, validated, ptrcall };
const std::pair<Path, const char *> PATHS[] = {
        {Path::call, "call"}, {Path::validated, "validated call"}, {Path::ptrcall, "ptrcall"}};

Value invoke(Engine &e, Path path, fake::Object *self, const std::string &method, std::vector<Value> args) {
	switch (path) {
		case Path::call:
			return e.call(self, method, std::move(args)).value;
		case Path::validated:
			return e.validated_call(self, method, std::move(args));
		case Path::ptrcall:
			return e.ptrcall(self, method, std::move(args));
	}
	return Value();
}

TEST_F(Builders, ReturnedBuildersAreFreedOnceThroughEveryPath) {
	fake::Object *node = engine.new_node("Hero");
	int freed = 0;
	for (const auto &[path, what] : PATHS) {
		SCOPED_TRACE(what);
		const size_t before = engine.console().size();
		{
			// Log.tag takes a typed Node, so every path can start with it.
			Value b = path == Path::call        ? engine.call("Log", "tag", {Value::object(node)}).value
			          : path == Path::validated ? engine.validated_call("Log", "tag", {Value::object(node)})
			                                    : engine.ptrcall("Log", "tag", {Value::object(node)});
			ASSERT_NE(b.as_object(), nullptr);
			// The new builder must arrive with exactly one reference, owned by the caller: with
			// one too many it would never be freed, with none it would be freed under the caller.
			EXPECT_EQ(Engine::refcount(b.as_object()), 1);
			{
				// "info" returns the same builder, so a second reference exists while "again"
				// lives. Dropping it brings the count back to 1 and must neither free the builder
				// nor write the entry.
				Value again = invoke(engine, path, b.as_object(), "info", {Value(what)});
				EXPECT_EQ(again.as_object(), b.as_object());
				EXPECT_EQ(Engine::refcount(b.as_object()), 2);
			}
			EXPECT_EQ(Engine::refcount(b.as_object()), 1);
			EXPECT_EQ(engine.freed_instances("LogBuilder"), freed);
		}
		++freed;
		EXPECT_EQ(engine.freed_instances("LogBuilder"), freed);
		EXPECT_EQ(engine.console().size(), before + 1) << "written once, when freed";
		if (path != Path::validated) { // a Variant parameter is never validated-called
			{
				Value b = path == Path::call ? engine.call("Log", "info", {Value("T"), Value("m")}).value
				                             : engine.ptrcall("Log", "info", {Value("T"), Value("m")});
				EXPECT_EQ(Engine::refcount(b.as_object()), 1);
				// The returned reference is dropped at once, so the count must be 1 again on the
				// next line. Over the whole loop call and ptrcall free two builders each and
				// validated one, five in total.
				invoke(engine, path, b.as_object(), "attach", {Value("k"), Value(1)});
				EXPECT_EQ(Engine::refcount(b.as_object()), 1);
			}
			++freed;
			EXPECT_EQ(engine.freed_instances("LogBuilder"), freed);
		}
	}
	EXPECT_EQ(engine.live_objects("LogBuilder"), 0);
	engine.free_object(node);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

} // namespace
} // namespace sorvic_test
