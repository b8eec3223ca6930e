// The extension shell, driven through the fake engine the way the engine drives
// it: loading and refusal, start-up orders, registration, the "Log" singleton,
// the documentation, LogVersion and Log.level_name through every call path.
#include "fake_engine.h"
#include "gdextension/core/engine_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fake::Engine;
using fake::Options;
using fake::Startup;
using fake::Value;

// The path comes from the build as a macro, so these tests load the library as a file, the way an
// engine does.
const std::string LIBRARY = SORVIC_LIBRARY_PATH;

// ---- What the library must register

struct Param {
	// Expected shape of one argument or return value. The class name stays empty unless the type
	// is an object. With `int32` true the metadata must say 32 bits; false leaves the metadata
	// unchecked.
	const char *name;
	gde::VariantType type;
	const char *class_name = "";
	bool int32 = false;
};

// `kind` is compared flag by flag, so 0 demands a method that is neither static nor const.
struct Expected {
	const char *name;
	uint32_t kind; // METHOD_FLAG_STATIC, METHOD_FLAG_CONST or 0
	std::vector<Param> params;
	std::optional<Param> ret; // name unused; nullopt: void
};

constexpr uint32_t STATIC = gde::METHOD_FLAG_STATIC;
constexpr uint32_t CONST = gde::METHOD_FLAG_CONST;
// These shared constants must stay above the tables that copy them: objects at namespace scope in
// one file are initialised in the order in which they are written.
const Param STRING_RET{"", gde::TYPE_STRING};
const Param BUILDER_RET{"", gde::TYPE_OBJECT, "LogBuilder"};
const Param INT32_RET{"", gde::TYPE_INT, "", true};
// Nil as an argument type stands for a Variant, so a script may pass anything as a tag.
// expect_method() then also asks for the usage flag that says so.
const Param TAG{"tag", gde::TYPE_NIL};
const Param MESSAGE{"message", gde::TYPE_STRING};
// Registered as a plain int, although the class reference shows the type as Level.
const Param LEVEL{"level", gde::TYPE_INT};

// In registration order.
const std::vector<Expected> LOG_METHODS = {
        {"default_path", STATIC, {}, STRING_RET},
        {"default_format", STATIC, {}, STRING_RET},
        {"level_name", STATIC, {LEVEL}, STRING_RET},
        {"suppress", 0, {LEVEL}, std::nullopt},
        {"set_log_path", 0, {{"path", gde::TYPE_STRING}}, std::nullopt},
        {"set_enable_jsonl", 0, {{"enable", gde::TYPE_BOOL}}, std::nullopt},
        {"get_enable_jsonl", CONST, {}, Param{"", gde::TYPE_BOOL}},
        {"get_log_path", CONST, {}, STRING_RET},
        {"get_log_file_path", CONST, {}, STRING_RET},
        {"set_text_format", 0, {{"format", gde::TYPE_STRING}}, std::nullopt},
        {"get_text_format", CONST, {}, STRING_RET},
        {"set_buffer_size", 0, {{"size", gde::TYPE_INT, "", true}}, std::nullopt},
        {"get_buffer_size", CONST, {}, INT32_RET},
        {"set_tag_width", 0, {{"width", gde::TYPE_INT, "", true}}, std::nullopt},
        {"get_tag_width", CONST, {}, INT32_RET},
        {"set_tag_suppression", 0, {{"tag", gde::TYPE_STRING}, LEVEL}, std::nullopt},
        {"clear_tag_suppression", 0, {{"tag", gde::TYPE_STRING}}, std::nullopt},
        {"get_tag_suppressions", CONST, {}, Param{"", gde::TYPE_DICTIONARY}},
        {"get_buffer_count", CONST, {}, INT32_RET},
        {"drain", 0, {}, std::nullopt},
        {"open_log", 0, {}, std::nullopt},
        {"set_max_file_size_kb", 0, {{"size_kb", gde::TYPE_INT, "", true}}, std::nullopt},
        {"get_max_file_size_kb", CONST, {}, INT32_RET},
        {"set_max_files", 0, {{"count", gde::TYPE_INT, "", true}}, std::nullopt},
        {"get_max_files", CONST, {}, INT32_RET},
        {"verbose", STATIC, {TAG, MESSAGE}, BUILDER_RET},
        {"info", STATIC, {TAG, MESSAGE}, BUILDER_RET},
        {"warning", STATIC, {TAG, MESSAGE}, BUILDER_RET},
        {"error", STATIC, {TAG, MESSAGE}, BUILDER_RET},
        {"fatal", STATIC, {TAG, MESSAGE}, BUILDER_RET},
        {"write", STATIC, {TAG}, BUILDER_RET},
        {"tag", STATIC, {{"node", gde::TYPE_OBJECT, "Node"}}, BUILDER_RET},
        {"tagged", STATIC, {TAG, LEVEL, MESSAGE}, BUILDER_RET},
        {"set_context_size", 0, {{"count", gde::TYPE_INT, "", true}}, std::nullopt},
        {"get_context_size", CONST, {}, INT32_RET},
        {"set_capture_engine_errors", 0, {{"enable", gde::TYPE_BOOL}}, std::nullopt},
        {"get_capture_engine_errors", CONST, {}, Param{"", gde::TYPE_BOOL}},
};
// The property's accessors: registered too, anywhere before the property.
const std::vector<Expected> LOG_ACCESSORS = {
        {"get_suppression", CONST, {}, Param{"", gde::TYPE_INT}},
        {"set_suppression", 0, {{"suppression", gde::TYPE_INT}}, std::nullopt},
};
// Each method returns a LogBuilder, which is what lets a script chain calls such as
// info(...).attach(...).
const std::vector<Expected> LOG_BUILDER_METHODS = {
        {"verbose", 0, {MESSAGE}, BUILDER_RET},
        {"info", 0, {MESSAGE}, BUILDER_RET},
        {"warning", 0, {MESSAGE}, BUILDER_RET},
        {"error", 0, {MESSAGE}, BUILDER_RET},
        {"fatal", 0, {MESSAGE}, BUILDER_RET},
        {"attach", 0, {{"key", gde::TYPE_STRING}, {"value", gde::TYPE_NIL}}, BUILDER_RET},
        {"attach_dict", 0, {{"data", gde::TYPE_DICTIONARY}}, BUILDER_RET},
};
const std::vector<Expected> LOG_VERSION_METHODS = {
        {"crate_version", CONST, {}, STRING_RET},
};

// `methods` points at one of the tables above and does not own it. `runtime` is the flag the class
// must be registered with, true for LogVersion alone.
struct ExpectedClass {
	const char *name;
	const char *parent;
	bool runtime;
	const std::vector<Expected> *methods;
};
// The classes scripts can see. LogEngineSink is left out because it is hidden and has checks of
// its own; hence four registered classes but three documented ones.
const ExpectedClass CLASSES[] = {
        {"LogVersion", "RefCounted", true, &LOG_VERSION_METHODS},
        {"LogBuilder", "RefCounted", false, &LOG_BUILDER_METHODS},
        {"Log", "Object", false, &LOG_METHODS},
};

// The index is the level's number, so LEVEL_NAMES[2] is "WARNING"; the constant and level_name
// tests both count on that.
const char *const LEVEL_NAMES[] = {"VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"};

std::vector<std::string> names_of(const std::vector<fake::ClassRecord> &classes) {
	std::vector<std::string> out;
	for (const auto &c : classes) {
		out.push_back(c.name);
	}
	return out;
}

// Gives -1 for a missing name, which is less than any real index. A comparison of two positions
// therefore says nothing about presence, and its callers check that separately.
ptrdiff_t index_of(const std::vector<std::string> &list, const std::string &name) {
	auto it = std::find(list.begin(), list.end(), name);
	return it == list.end() ? -1 : it - list.begin();
}

bool contains(const std::string &text, const std::string &part) {
	return text.find(part) != std::string::npos;
}

// One match is enough, and an empty list gives false, so a call that reported nothing fails the
// expectation.
bool any_contains(const std::vector<fake::Message> &messages, const std::string &part) {
	return std::any_of(messages.begin(), messages.end(), [&](const auto &m) { return contains(m.description, part); });
}

std::string describe(const std::vector<std::string> &list) {
	std::string out;
	for (const auto &s : list) {
		out += "\n  " + s;
	}
	return out;
}

// Adds the reporting function to each message, so a failed test shows where in the library the
// error was raised.
std::string describe(const std::vector<fake::Message> &messages) {
	std::string out;
	for (const auto &m : messages) {
		out += "\n  " + m.description + " (" + m.function + ")";
	}
	return out;
}

// Compares one registered method with its row. Order and completeness are the caller's part; this
// looks at flags, arguments and the return value.
void expect_method(const fake::MethodRecord &m, const Expected &e, const std::string &cls) {
	SCOPED_TRACE(cls + "." + e.name);
	EXPECT_EQ(m.is_static(), (e.kind & STATIC) != 0);
	EXPECT_EQ(m.is_const(), (e.kind & CONST) != 0);
	EXPECT_EQ(m.flags & gde::METHOD_FLAG_VARARG, 0u);
	// No defaults: a script has to pass every argument.
	EXPECT_EQ(m.default_argument_count, 0u);
	// The engine has two ways in, one with Variants and one with typed pointers, and a method must
	// offer both.
	EXPECT_TRUE(m.has_call);
	EXPECT_TRUE(m.has_ptrcall);
	// Must stop here on a mismatch, because the loop indexes the arguments by the expected count.
	ASSERT_EQ(m.args.size(), e.params.size());
	for (size_t i = 0; i < e.params.size(); ++i) {
		const Param &p = e.params[i];
		const fake::ArgInfo &a = m.args[i];
		EXPECT_EQ(a.name, p.name) << "argument " << i;
		EXPECT_EQ(a.type, p.type) << "argument " << i;
		EXPECT_EQ(a.class_name, p.class_name) << "argument " << i;
		if (p.int32) {
			EXPECT_EQ(a.metadata, gde::METADATA_INT_IS_INT32) << "argument " << i;
		}
		if (p.type == gde::TYPE_NIL) {
			EXPECT_NE(a.usage & gde::PROPERTY_USAGE_NIL_IS_VARIANT, 0u) << "a Variant argument " << i;
		}
	}
	EXPECT_EQ(m.has_return, e.ret.has_value());
	// A missing or surplus return value was already reported by the line above; the guard keeps
	// from comparing details that one side does not have.
	if (e.ret && m.has_return) {
		EXPECT_EQ(m.return_info.type, e.ret->type);
		EXPECT_EQ(m.return_info.class_name, e.ret->class_name);
		if (e.ret->int32) {
			EXPECT_EQ(m.return_info.metadata, gde::METADATA_INT_IS_INT32);
		}
	}
}

// ---- Start-up orders

struct StartCase {
	const char *name;
	Startup startup;
	bool editor;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const StartCase &c, std::ostream *os) {
	*os << c.name;
}

// Each test in this suite runs once per row of the Orders list, with the start-up order and editor
// flag of that row.
class ShellStartup : public testing::TestWithParam<StartCase> {
protected:
	Options options() const {
		Options o;
		o.startup = GetParam().startup;
		o.editor = GetParam().editor;
		return o;
	}
};

TEST_P(ShellStartup, RegistersTheClassesWithTheirShape) {
	Engine engine(options());
	ASSERT_TRUE(engine.boot(LIBRARY)) << describe(engine.errors());
	EXPECT_EQ(engine.initialization().minimum_initialization_level, gde::INITIALIZATION_SCENE);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());

	const auto order = names_of(engine.extension_classes());
	// The three classes scripts can use, and the sink.
	ASSERT_EQ(order.size(), 4u) << describe(order);
	EXPECT_LT(index_of(order, "LogVersion"), index_of(order, "Log"));
	EXPECT_LT(index_of(order, "LogBuilder"), index_of(order, "Log"));
	// The engine logger behind the crash path and the capture: internal, hidden from scripts.
	EXPECT_LT(index_of(order, "Log"), index_of(order, "LogEngineSink"));
	auto sink = engine.extension_class("LogEngineSink");
	ASSERT_TRUE(sink.has_value());
	EXPECT_EQ(sink->parent, "Logger");
	EXPECT_FALSE(sink->is_exposed);
	EXPECT_TRUE(sink->methods.empty());
	// The engine logger is in place right after start-up even though capturing engine errors is
	// off by default, since the crash path needs it as well.
	EXPECT_EQ(engine.engine_loggers(), 1);
	for (const ExpectedClass &e : CLASSES) {
		SCOPED_TRACE(e.name);
		auto c = engine.extension_class(e.name);
		ASSERT_TRUE(c.has_value());
		EXPECT_EQ(c->parent, e.parent);
		EXPECT_EQ(c->is_runtime, e.runtime);
		EXPECT_TRUE(c->is_exposed);
		EXPECT_FALSE(c->is_virtual);
		EXPECT_FALSE(c->is_abstract);
		EXPECT_TRUE(c->has_create);
		EXPECT_TRUE(c->has_free);
	}

	fake::Object *log = engine.singleton("Log");
	ASSERT_NE(log, nullptr);
	EXPECT_EQ(Engine::class_of(log), "Log");
	// The singleton must be the one instance: registering the class must not leave a second object
	// behind.
	EXPECT_EQ(engine.live_objects("Log"), 1);
}

TEST_P(ShellStartup, LooksUpEveryInterfaceFunctionOnceAtEntry) {
	Engine engine(options());
	ASSERT_TRUE(engine.load(LIBRARY));
	// A copy of the list as it stood after entry. Its size is compared again after start(), so a
	// lookup put off until a later level fails the test.
	std::vector<std::string> asked = engine.requested_functions();
	engine.start();
	EXPECT_EQ(engine.requested_functions().size(), asked.size()) << "interface functions looked up after entry";
	std::map<std::string, int> counts;
	for (const auto &name : asked) {
		++counts[name];
	}
// Turns each entry of the library's own function list into a quoted name with a comma, so the
// expected names follow that list without a copy here.
#define SORVIC_TEST_NAME(name, type) #name,
	const std::vector<std::string> declared = {SORVIC_GDE_INTERFACE_FUNCTIONS(SORVIC_TEST_NAME)};
#undef SORVIC_TEST_NAME
	for (const auto &name : declared) {
		// Indexing the map adds a missing name with a count of 0, so a function never asked for
		// fails here as 0 against 1, and one looked up twice as 2 against 1.
		EXPECT_EQ(counts[name], 1) << name;
	}
	// After the loop the map holds every declared name, so a larger size means that the library
	// asked for a function its list does not declare.
	EXPECT_EQ(counts.size(), declared.size()) << describe(asked);
}

TEST_P(ShellStartup, DocumentationOnlyWithTheEditorLevel) {
	Engine engine(options());
	ASSERT_TRUE(engine.boot(LIBRARY));
	const auto docs = engine.docs();
	// A game never reaches the editor level and must not be handed any documentation.
	if (!GetParam().editor) {
		EXPECT_TRUE(docs.empty());
		return;
	}
	ASSERT_EQ(docs.size(), 3u);
	for (const ExpectedClass &e : CLASSES) {
		const auto doc = engine.doc_of(e.name);
		ASSERT_TRUE(doc.has_value()) << e.name;
		EXPECT_TRUE(contains(*doc, std::string("inherits=\"") + e.parent + "\"")) << e.name;
	}
}

// When the scene level fails, "Log" is never registered: the editor gets no
// reference for it, only for the classes that exist.
TEST(ShellDocumentation, OnlyRegisteredClassesAreDocumented) {
	Options o;
	o.editor = true;
	// Node's binds are looked up at the scene level, so hiding this one lets the library load and
	// register its two core classes, then fail before "Log". boot() still succeeds.
	o.hidden_binds = {{"Node", "get_name"}};
	Engine engine(o);
	ASSERT_TRUE(engine.boot(LIBRARY));
	ASSERT_FALSE(engine.class_exists("Log"));
	// LogVersion and LogBuilder, the classes registered before the failure.
	EXPECT_EQ(engine.docs().size(), 2u);
	EXPECT_FALSE(engine.doc_of("Log").has_value());
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
}

// The rendering rules of the class reference, seen in the one class that uses all of them.
TEST(ShellDocumentation, LogReferenceSplitsTheTextAndNamesLevelsAndQualifiers) {
	Options o;
	o.editor = true;
	Engine engine(o);
	ASSERT_TRUE(engine.boot(LIBRARY));
	const auto log = engine.doc_of("Log");
	ASSERT_TRUE(log.has_value());
	// Compared character for character, tabs and line breaks included. Among other things the
	// fragments fix that quotes are escaped as &quot;, that int levels appear as Level, and that
	// static and const become qualifiers.
	const char *present[] = {
	        "<brief_description>\n\t\tThe [code]Log[/code] engine singleton: writes tagged log entries to the console "
	        "and, as buffered JSON lines, to a log file.\n\t</brief_description>",
	        "<description>\n\t\tStart an entry with [code]Log.write(tag)[/code]",
	        "[codeblock lang=gdscript]Log.write(self).info(&quot;Spawned&quot;).attach(&quot;hp&quot;, 100)\n"
	        "Log.suppress(Log.WARNING)[/codeblock]\n",
	        "<method name=\"suppress\">\n\t\t\t<return type=\"void\" />\n"
	        "\t\t\t<param index=\"0\" name=\"level\" type=\"Level\" />",
	        "<method name=\"level_name\" qualifiers=\"static\">\n\t\t\t<return type=\"String\" />\n"
	        "\t\t\t<param index=\"0\" name=\"level\" type=\"Level\" />",
	        "<method name=\"get_log_path\" qualifiers=\"const\">",
	        "<method name=\"tagged\" qualifiers=\"static\">\n\t\t\t<return type=\"LogBuilder\" />",
	        "<member name=\"suppression\" type=\"Level\" setter=\"set_suppression\" getter=\"get_suppression\" "
	        "default=\"\">",
	        "<constant name=\"VERBOSE\" value=\"0\">",
	        "<constant name=\"FATAL\" value=\"4\">",
	};
	for (const char *fragment : present) {
		EXPECT_TRUE(contains(*log, fragment)) << fragment << "\n---\n" << *log;
	}
	// The property's accessors are documented through the member only.
	EXPECT_FALSE(contains(*log, "<method name=\"get_suppression\""));
	EXPECT_FALSE(contains(*log, "<method name=\"set_suppression\""));
}

TEST_P(ShellStartup, UnloadsWithoutLeaksOrErrors) {
	{
		Engine engine(options());
		ASSERT_TRUE(engine.boot(LIBRARY));
		{
			// The inner block releases this object before the engine stops, while its class is
			// still registered.
			Value version = engine.instantiate("LogVersion");
			// The version is written out here and in the LogVersion test, so both must change
			// along with the library's.
			EXPECT_EQ(engine.call(version.as_object(), "crate_version", {}).value.as_string(), "0.2.0");
			EXPECT_EQ(engine.call("Log", "level_name", {Value(2)}).value.as_string(), "WARNING");
		}
		engine.stop();
		EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
		// Stopping must free the singleton exactly once, before the library is unloaded.
		EXPECT_EQ(engine.freed_instances("Log"), 1);
		engine.unload();
		EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
	}
}

// Both start-up orders, each with and without the editor. The case names become part of the test
// names, which is why they hold only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Orders, ShellStartup,
        testing::Values(StartCase{"normal_game", Startup::normal, false},
                StartCase{"normal_editor", Startup::normal, true}, StartCase{"late_game", Startup::late, false},
                StartCase{"late_editor", Startup::late, true}),
        [](const testing::TestParamInfo<StartCase> &param_info) { return std::string(param_info.param.name); });

// ---- Level by level

TEST(ShellLevels, EachLevelDoesItsPartAndTeardownGoesInReverse) {
	Options o;
	o.editor = true;
	Engine engine(o);
	ASSERT_TRUE(engine.load(LIBRARY));
	// Loading alone registers nothing: classes arrive with the levels, starting at core.
	EXPECT_TRUE(engine.extension_classes().empty());

	engine.initialize_level(gde::INITIALIZATION_CORE);
	// The count is 2 and both names are checked, without fixing which of the two comes first.
	EXPECT_EQ(names_of(engine.extension_classes()).size(), 2u);
	EXPECT_TRUE(engine.class_exists("LogVersion"));
	EXPECT_TRUE(engine.class_exists("LogBuilder"));
	engine.initialize_level(gde::INITIALIZATION_SERVERS);
	EXPECT_FALSE(engine.class_exists("Log"));
	EXPECT_EQ(engine.singleton("Log"), nullptr);

	engine.initialize_level(gde::INITIALIZATION_SCENE);
	EXPECT_TRUE(engine.class_exists("Log"));
	EXPECT_NE(engine.singleton("Log"), nullptr);
	// The reference has to wait for the editor level even though all the classes exist by now.
	EXPECT_TRUE(engine.docs().empty());
	engine.initialize_level(gde::INITIALIZATION_EDITOR);
	EXPECT_EQ(engine.docs().size(), 3u);

	engine.deinitialize_level(gde::INITIALIZATION_EDITOR);
	// Leaving the editor level takes nothing from the scene level: the singleton goes one step
	// later.
	EXPECT_NE(engine.singleton("Log"), nullptr);
	engine.deinitialize_level(gde::INITIALIZATION_SCENE);
	EXPECT_EQ(engine.singleton("Log"), nullptr);
	EXPECT_EQ(engine.live_objects("Log"), 0);
	EXPECT_EQ(engine.freed_instances("Log"), 1);
	EXPECT_FALSE(engine.class_exists("Log"));
	EXPECT_TRUE(engine.class_exists("LogVersion"));
	EXPECT_TRUE(engine.class_exists("LogBuilder"));
	engine.deinitialize_level(gde::INITIALIZATION_SERVERS);
	engine.deinitialize_level(gde::INITIALIZATION_CORE);

	// Reverse of registration within each level, scene level first.
	std::vector<std::string> registered = names_of(engine.extension_classes());
	// The class records are still listed after the classes were unregistered, and the first two
	// are the core ones. If LogVersion was registered before LogBuilder, the expected list ends
	// with LogBuilder, LogVersion.
	std::vector<std::string> core(registered.begin(), registered.begin() + 2);
	std::vector<std::string> expected = {"LogEngineSink", "Log", core[1], core[0]};
	EXPECT_EQ(engine.unregistered_classes(), expected);
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

// ---- Registration contents

TEST(ShellRegistration, MethodsMatchTheScriptInterface) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	for (const ExpectedClass &e : CLASSES) {
		SCOPED_TRACE(e.name);
		auto c = engine.extension_class(e.name);
		ASSERT_TRUE(c.has_value());
		std::vector<std::string> in_order;
		// Walks what was registered, not what was expected, so a method that no table knows is
		// reported by name. Those from the ordered table are also gathered in the order they came.
		for (const fake::MethodRecord &m : c->methods) {
			const auto is = [&](const Expected &x) { return m.name == x.name; };
			auto ordered = std::find_if(e.methods->begin(), e.methods->end(), is);
			if (ordered != e.methods->end()) {
				expect_method(m, *ordered, e.name);
				in_order.push_back(m.name);
				continue;
			}
			// The accessors belong to Log alone; for other classes the end iterator stands for
			// "not found", so the test below works for all of them. Their position is not
			// recorded, as they may stand anywhere before the property.
			auto accessor = std::string(e.name) == "Log" ? std::find_if(LOG_ACCESSORS.begin(), LOG_ACCESSORS.end(), is)
			                                             : LOG_ACCESSORS.end();
			if (accessor != LOG_ACCESSORS.end()) {
				expect_method(m, *accessor, e.name);
			} else {
				ADD_FAILURE() << "unexpected method " << e.name << "." << m.name;
			}
		}
		std::vector<std::string> expected;
		for (const Expected &x : *e.methods) {
			expected.push_back(x.name);
		}
		// Comparing the whole list catches a method that is missing, registered twice or moved.
		EXPECT_EQ(in_order, expected) << "methods missing or out of order";
	}
}

TEST(ShellRegistration, LogHasTheLevelConstantsAndTheSuppressionProperty) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	auto log = engine.extension_class("Log");
	ASSERT_TRUE(log.has_value());
	// Has to stop the test on a wrong count, because the loop reads five entries by index.
	ASSERT_EQ(log->constants.size(), 5u);
	for (int64_t i = 0; i < 5; ++i) {
		const fake::ConstantRecord &k = log->constants[static_cast<size_t>(i)];
		EXPECT_EQ(k.name, LEVEL_NAMES[i]);
		EXPECT_EQ(k.value, i);
		// An empty enum name makes these plain constants of the class and not members of an enum.
		EXPECT_EQ(k.enum_name, "");
		EXPECT_FALSE(k.is_bitfield);
	}
	ASSERT_EQ(log->properties.size(), 1u);
	const fake::PropertyRecord &p = log->properties[0];
	EXPECT_EQ(p.info.name, "suppression");
	EXPECT_EQ(p.info.type, gde::TYPE_INT);
	EXPECT_EQ(p.info.hint, gde::PROPERTY_HINT_ENUM);
	EXPECT_EQ(p.info.hint_string, "VERBOSE:0,INFO:1,WARNING:2,ERROR:3,FATAL:4");
	// No usage flags: scripts can use the property, but the engine neither stores it nor shows it
	// in the inspector.
	EXPECT_EQ(p.info.usage, gde::PROPERTY_USAGE_NONE);
	EXPECT_EQ(p.setter, "set_suppression");
	EXPECT_EQ(p.getter, "get_suppression");
	for (const char *other : {"LogVersion", "LogBuilder"}) {
		auto c = engine.extension_class(other);
		ASSERT_TRUE(c.has_value());
		EXPECT_TRUE(c->constants.empty()) << other;
		EXPECT_TRUE(c->properties.empty()) << other;
	}
}

// ---- LogVersion

enum class Path { call, validated, ptrcall };
// The ways an engine can call a method, each with a name for the failure message. The library has
// separate code behind them, so a result through one does not vouch for the others.
const std::pair<Path, const char *> PATHS[] = {
        {Path::call, "call"}, {Path::validated, "validated call"}, {Path::ptrcall, "ptrcall"}};

Value invoke(Engine &engine, Path path, fake::Object *self, const std::string &method, std::vector<Value> args) {
	switch (path) {
		case Path::call: {
			fake::CallResult r = engine.call(self, method, std::move(args));
			// Only the Variant call returns an error record; the two typed paths have none to look
			// at.
			EXPECT_TRUE(r.ok()) << method << ": call error " << r.error.error;
			return r.value;
		}
		case Path::validated:
			return engine.validated_call(self, method, std::move(args));
		case Path::ptrcall:
			return engine.ptrcall(self, method, std::move(args));
	}
	// Each Path returns above; this covers a value outside the enum.
	return Value();
}

TEST(ShellLogVersion, CrateVersionThroughEveryPathAndFreedOnce) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	int instances = 0;
	for (const auto &[path, what] : PATHS) {
		SCOPED_TRACE(what);
		{
			Value version = engine.instantiate("LogVersion");
			++instances;
			// The one reference is `version` itself.
			EXPECT_EQ(Engine::refcount(version.as_object()), 1);
			const Value text = invoke(engine, path, version.as_object(), "crate_version", {});
			EXPECT_EQ(text.type(), gde::TYPE_STRING);
			EXPECT_EQ(text.as_string(), "0.2.0");
			EXPECT_EQ(invoke(engine, path, version.as_object(), "crate_version", {}).as_string(), "0.2.0");
			// Two calls later the count must still be 1: a method that kept a reference would stop
			// the object from being freed at the end of the block.
			EXPECT_EQ(Engine::refcount(version.as_object()), 1);
			EXPECT_EQ(engine.freed_instances("LogVersion"), instances - 1);
		}
		// The count runs across all paths: on the third it is 2 inside the block and 3 here, so a
		// missed or double free shows up at once.
		EXPECT_EQ(engine.freed_instances("LogVersion"), instances);
		EXPECT_EQ(engine.live_objects("LogVersion"), 0);
	}
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

// ---- Log.level_name

TEST(ShellLevelName, ValidLevelsThroughEveryPath) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	for (const auto &[path, what] : PATHS) {
		for (int level = 0; level < 5; ++level) {
			SCOPED_TRACE(std::string(what) + " level " + std::to_string(level));
			// Static, so it is called by class name without an object, unlike invoke(), which
			// needs one.
			const Value name = path == Path::call        ? engine.call("Log", "level_name", {Value(level)}).value
			                   : path == Path::validated ? engine.validated_call("Log", "level_name", {Value(level)})
			                                             : engine.ptrcall("Log", "level_name", {Value(level)});
			EXPECT_EQ(name.type(), gde::TYPE_STRING);
			EXPECT_EQ(name.as_string(), LEVEL_NAMES[level]);
		}
	}
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

TEST(ShellLevelName, OtherNumbersConvertAsTheEngineConvertsCallArguments) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	// Fractions are cut towards zero and not rounded: 4.9 gives 4 and so FATAL, where rounding
	// would give the invalid 5, and -0.5 gives 0. Bools count as 1 and 0.
	const std::pair<Value, const char *> cases[] = {
	        {Value(2.0), "WARNING"},
	        {Value(4.9), "FATAL"},
	        {Value(-0.5), "VERBOSE"},
	        {Value(true), "INFO"},
	        {Value(false), "VERBOSE"},
	};
	for (const auto &[value, name] : cases) {
		SCOPED_TRACE(name);
		EXPECT_EQ(engine.call("Log", "level_name", {value}).value.as_string(), name);
	}
	EXPECT_TRUE(engine.errors().empty()) << describe(engine.errors());
}

struct InvalidLevel {
	const char *what;
	Value value;
	bool typed; // an int, so every path can pass it
};

TEST(ShellLevelName, InvalidLevelsAreRejectedAndTheNextCallWorks) {
	Engine engine;
	ASSERT_TRUE(engine.boot(LIBRARY));
	// Declared after the engine and so destroyed before it, which matters for the Dictionary the
	// table holds. 5.0 converts cleanly to 5 and fails on the range, while NaN, infinity and 1e300
	// fit no 64-bit integer, and C++ leaves casting them undefined.
	const InvalidLevel cases[] = {
	        {"5", Value(5), true},
	        {"-1", Value(-1), true},
	        {"99", Value(99), true},
	        {"int64 max", Value(INT64_MAX), true},
	        {"a Dictionary", Value::dict({{Value("a"), Value(1)}}), false},
	        {"a Vector2", Value::vector2(1.0f, 2.0f), false},
	        {"5.0", Value(5.0), false},
	        {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), false},
	        {"infinity", Value(std::numeric_limits<double>::infinity()), false},
	        {"1e300", Value(1e300), false},
	};
	for (const InvalidLevel &c : cases) {
		for (const auto &[path, what] : PATHS) {
			if (!c.typed && path != Path::call) {
				continue; // typed paths can't carry a non-int
			}
			SCOPED_TRACE(std::string(c.what) + " through " + what);
			// Without this the message from the previous case would still be listed, and the check
			// for it below would pass by itself.
			engine.clear_output();
			Value result;
			if (path == Path::call) {
				fake::CallResult r = engine.call("Log", "level_name", {c.value});
				// -1 marks a record nobody wrote to. The library must fill it in even when it
				// refuses the argument.
				EXPECT_NE(static_cast<int>(r.error.error), -1) << "call error record left unset";
				result = r.value;
			} else if (path == Path::validated) {
				result = engine.validated_call("Log", "level_name", {c.value});
			} else {
				result = engine.ptrcall("Log", "level_name", {c.value});
			}
			EXPECT_TRUE(any_contains(engine.library_errors(), "invalid Level variant")) << describe(engine.errors());
			// A refused level must not yield a real level's name, whatever else the result holds.
			for (const char *name : LEVEL_NAMES) {
				EXPECT_NE(result.text(), name);
			}
			// The failure must leave nothing behind that spoils the next, valid call.
			EXPECT_EQ(engine.call("Log", "level_name", {Value(4)}).value.as_string(), "FATAL");
		}
	}
}

// ---- Refusal

struct VersionCase {
	fake::Version version;
	bool accepted;
};

// Without this a failing case would be shown as bytes; with it, it reads as 4.5.9.
void PrintTo(const VersionCase &c, std::ostream *os) {
	*os << c.version.major << "." << c.version.minor << "." << c.version.patch;
}

class ShellVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ShellVersion, RefusesEnginesOlderThan46) {
	Options o;
	o.version = GetParam().version;
	Engine engine(o);
	const bool loaded = engine.load(LIBRARY);
	EXPECT_EQ(loaded, GetParam().accepted);
	if (!loaded) {
		// A refusal has to say why, register no class and hold on to nothing in the engine.
		EXPECT_FALSE(engine.library_errors().empty()) << "refused without an engine error";
		EXPECT_TRUE(engine.extension_classes().empty());
		EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
	}
}

// The numbers must be compared as one version and not field by field: 5.0.0 passes although its
// minor number is below 6, and 3.6.0 fails although its minor number is 6. A late patch such as
// 4.5.9 does not help.
INSTANTIATE_TEST_SUITE_P(Versions, ShellVersion,
        testing::Values(VersionCase{{4, 5, 0}, false}, VersionCase{{4, 5, 9}, false}, VersionCase{{4, 6, 0}, true},
                VersionCase{{4, 6, 2}, true}, VersionCase{{4, 7, 0}, true}, VersionCase{{5, 0, 0}, true},
                VersionCase{{3, 6, 0}, false}),
        [](const testing::TestParamInfo<VersionCase> &param_info) {
	        const fake::Version &v = param_info.param.version;
	        // Test names cannot hold dots, so 4.6.2 becomes v4_6_2.
	        return "v" + std::to_string(v.major) + "_" + std::to_string(v.minor) + "_" + std::to_string(v.patch);
        });

// The parameter is the name of one interface function that the fake engine pretends not to have.
class ShellMissingFunction : public testing::TestWithParam<std::string> {};

TEST_P(ShellMissingFunction, RefusesToInitialise) {
	Options o;
	o.hidden_functions = {GetParam()};
	Engine engine(o);
	EXPECT_FALSE(engine.load(LIBRARY));
	// With print_error itself hidden the library has no way to report anything, so for that name
	// the refusal alone is asked for.
	if (GetParam() != "print_error") {
		EXPECT_FALSE(engine.library_errors().empty()) << "refused without an engine error";
	}
	EXPECT_TRUE(engine.extension_classes().empty());
	EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
}

// The same stringifying macro as in the lookup test, defined again because each use is followed by
// an #undef. A function added to the library's list gets its own test here without further work.
#define SORVIC_TEST_NAME(name, type) #name,
INSTANTIATE_TEST_SUITE_P(Interface, ShellMissingFunction,
        testing::ValuesIn(std::vector<std::string>{SORVIC_GDE_INTERFACE_FUNCTIONS(SORVIC_TEST_NAME)}),
        [](const testing::TestParamInfo<std::string> &param_info) { return param_info.param; });
#undef SORVIC_TEST_NAME

using Bind = std::pair<std::string, std::string>;

// Every engine method bind the library uses, by the level at which its class
// exists: the rows come from the library's own table, the hashes the fake
// engine checks from its own.
std::vector<Bind> binds_at(std::string_view level) {
	struct Row {
		Bind bind;
		std::string_view level;
	};
// Keeps the class, method and level of each table row and drops the id and hash. The level is a
// bare word in the table and becomes a string here, so CORE compares equal to "CORE".
#define SORVIC_TEST_BIND(id, cls, name, hash, level) Row{{cls, name}, #level},
	const Row rows[] = {SORVIC_ENGINE_METHODS(SORVIC_TEST_BIND)};
#undef SORVIC_TEST_BIND
	std::vector<Bind> binds;
	for (const Row &row : rows) {
		// The suites below ask for "CORE" and "SCENE", so a row with a level of any other name
		// would be tested by neither.
		if (row.level == level) {
			binds.push_back(row.bind);
		}
	}
	return binds;
}

std::string bind_name(const testing::TestParamInfo<Bind> &param_info) {
	// Joined by an underscore, since a test name may not contain a dot: Node and get_name give
	// Node_get_name.
	return param_info.param.first + "_" + param_info.param.second;
}

class ShellMissingCoreBind : public testing::TestWithParam<Bind> {};

// Every engine method bind the library uses whose class exists when the entry runs.
TEST_P(ShellMissingCoreBind, RefusesToInitialise) {
	Options o;
	// One bind is hidden per test, so each must be checked by itself for the library to refuse.
	o.hidden_binds = {GetParam()};
	Engine engine(o);
	EXPECT_FALSE(engine.load(LIBRARY));
	EXPECT_FALSE(engine.library_errors().empty()) << "refused without an engine error";
	EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
}

INSTANTIATE_TEST_SUITE_P(Binds, ShellMissingCoreBind, testing::ValuesIn(binds_at("CORE")), &bind_name);

class ShellMissingSceneBind : public testing::TestWithParam<Bind> {};

// Node's binds exist only from the scene level: the library finds out there,
// reports it, and still starts and stops cleanly.
TEST_P(ShellMissingSceneBind, ReportedAtTheSceneLevel) {
	Options o;
	o.hidden_binds = {GetParam()};
	Engine engine(o);
	// Loading must succeed here, in contrast to the core binds, because the missing bind is not
	// looked up until start().
	ASSERT_TRUE(engine.load(LIBRARY));
	engine.start();
	EXPECT_FALSE(engine.library_errors().empty())
	        << "no engine error for the missing " << GetParam().first << "." << GetParam().second;
	// Stopping has to cope with a scene level that was only partly set up, and free whatever had
	// been made by then.
	engine.stop();
	engine.unload();
	EXPECT_TRUE(engine.leaks().empty()) << describe(engine.leaks());
}

INSTANTIATE_TEST_SUITE_P(Binds, ShellMissingSceneBind, testing::ValuesIn(binds_at("SCENE")), &bind_name);

} // namespace
