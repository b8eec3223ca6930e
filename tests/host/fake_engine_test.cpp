// The fake engine's own rules, where a mistake would hide a library fault:
// reference counting, the ptrcall encodings, the validated path, value texts.
#include "fake_engine.h"
#include "interface_lookup.h"
#include "state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;

using host_test::fn;
using host_test::Name;

// Checks the fake engine mostly through interface functions looked up by name, the way an
// extension library reaches them, and compares the effects with what Engine reports. Each test
// creates its Engine before anything else. Method tests fetch a bind by class, name and hash, pass
// an array of argument addresses and read the result from a return slot. Raw slots must be
// destroyed by the test, while Value objects clean up after themselves. An object from construct
// has no owner yet, so a test hands it to a Value or a Ref slot.
fake::Object *construct(const char *cls) {
	Name name(cls);
	return static_cast<fake::Object *>(fn<gde::ClassdbConstructObject2>("classdb_construct_object2")(&name.slot));
}

TEST(FakeRefCounting, FirstReferenceThenCopiesThenRelease) {
	Engine engine;
	fake::Object *o = construct("RefCounted");
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(Engine::refcount(o), 1); // "not yet referenced"
	{
		Value owner = Value::object(o); // first reference: still 1
		EXPECT_EQ(Engine::refcount(o), 1);
		// Copying adds a plain reference, so the count moves from 1 to 2; taking the first one
		// above left it at 1.
		Value copy = owner;
		EXPECT_EQ(Engine::refcount(o), 2);
	}
	// Both Values ended with the inner scope, taking the count from 2 to 0, which must free the
	// object without an explicit destroy.
	EXPECT_EQ(engine.live_objects("RefCounted"), 0);
	EXPECT_TRUE(engine.leaks().empty());
}

TEST(FakeRefCounting, RefSetObjectTakesFirstReferenceAndReleasesTheOld) {
	Engine engine;
	auto ref_set = fn<gde::RefSetObject>("ref_set_object");
	fake::Object *a = construct("RefCounted");
	fake::Object *b = construct("RefCounted");
	// The slot starts null, so the first ref_set has no old object to release.
	void *slot = nullptr;
	ref_set(&slot, a);
	EXPECT_EQ(Engine::refcount(a), 1);
	ref_set(&slot, b); // a's only reference goes
	// Two objects were made and one is left: replacing a in the slot dropped its last reference
	// and freed it.
	EXPECT_EQ(engine.live_objects("RefCounted"), 1);
	EXPECT_EQ(fn<gde::RefGetObject>("ref_get_object")(&slot), b);
	ref_set(&slot, nullptr);
	EXPECT_EQ(engine.live_objects("RefCounted"), 0);
}

TEST(FakeStrings, Utf8LengthQueryAndBoundedCopy) {
	Engine engine;
	void *s = nullptr;
	EXPECT_EQ(fn<gde::StringNewWithUtf8CharsAndLen2>("string_new_with_utf8_chars_and_len2")(&s, "h\xc3\xa9llo", 6), 0);
	auto to_utf8 = fn<gde::StringToUtf8Chars>("string_to_utf8_chars");
	// With a null buffer the call just measures. The text has five characters but six bytes, as
	// the accented letter takes two.
	EXPECT_EQ(to_utf8(&s, nullptr, 0), 6);
	char buf[4] = {'x', 'x', 'x', 'x'};
	// Three bytes fit, the h and the two-byte letter, yet the full length 6 is returned. The x
	// left in buf[3] shows that neither text nor a terminator is written past the limit.
	EXPECT_EQ(to_utf8(&s, buf, 3), 6);
	EXPECT_EQ(std::string(buf, 4), "h\xc3\xa9x");
	// The destructor frees the buffer behind the slot; the slot itself is a local variable.
	fn<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_STRING)(&s);
	EXPECT_TRUE(engine.leaks().empty());
}

// One row of the table: a label shown on failure, the value, and the exact text expected.
struct TextCase {
	const char *what;
	Value value;
	const char *text;
};

// The rows cover both text forms: a StringName is bare on its own and becomes &"b" inside a
// dictionary. A third shows the limit of 14 decimals.
TEST(FakeValues, StringifyAsTheEngine) {
	Engine engine;
	// Declared after the engine, so these Values are destroyed before it when the scope ends.
	const TextCase cases[] = {
	        {"nil", Value(), "<null>"},
	        {"bool", Value(true), "true"},
	        {"int", Value(8080), "8080"},
	        {"negative int", Value(-3), "-3"},
	        {"fraction", Value(1.5), "1.5"},
	        {"whole float", Value(2.0), "2.0"},
	        {"third", Value(1.0 / 3.0), "0.33333333333333"},
	        {"string", Value("plain"), "plain"},
	        {"string name", Value::name("Enemy"), "Enemy"},
	        {"vector2", Value::vector2(1.0f, 2.5f), "(1.0, 2.5)"},
	        {"array", Value::array({Value(1), Value("a")}), "[1, \"a\"]"},
	        {"dictionary", Value::dict({{Value("a"), Value(1)}, {Value(2), Value::name("b")}}),
	                "{ \"a\": 1, 2: &\"b\" }"},
	        {"empty dictionary", Value::dict({}), "{  }"},
	};
	for (const TextCase &c : cases) {
		EXPECT_EQ(c.value.text(), c.text) << c.what;
	}
}

TEST(FakeValues, DictionaryKeysKeepOrderAndType) {
	Engine engine;
	// The int 1 and the String "1" are different keys. The third pair meets the first key again,
	// so z replaces x and the entry stays in front.
	Value d = Value::dict({{Value(1), Value("x")}, {Value("1"), Value("y")}, {Value(1), Value("z")}});
	EXPECT_EQ(d.text(), "{ 1: \"z\", \"1\": \"y\" }");
}

// HTTPRequest shows a run of capitals split before its last one, level2boss a split around a
// digit, and the padded case the trimming of both ends.
TEST(FakeValues, PascalCaseAsTheEngine) {
	Engine engine;
	const std::pair<const char *, const char *> cases[] = {
	        {"enemy_spawner", "EnemySpawner"},
	        {"player", "Player"},
	        {"my-cool script", "MyCoolScript"},
	        {"HTTPRequest", "HttpRequest"},
	        {"level2boss", "Level2Boss"},
	        {"  padded  ", "Padded"},
	        {"", ""},
	};
	auto method = fn<gde::VariantGetPtrBuiltinMethod>("variant_get_ptr_builtin_method");
	Name name("to_pascal_case");
	auto to_pascal = method(gde::TYPE_STRING, &name.slot, 3942272618);
	ASSERT_NE(to_pascal, nullptr);
	EXPECT_EQ(method(gde::TYPE_STRING, &name.slot, 1), nullptr); // wrong hash
	for (const auto &[in, out] : cases) {
		void *s = nullptr;
		void *r = nullptr;
		fake::detail::string_new(&s, in);
		// The return slot gets an empty String before the call, so the method writes into a
		// constructed value.
		fake::detail::string_new(&r, "");
		to_pascal(&s, nullptr, &r, 0);
		EXPECT_EQ(fake::detail::string_utf8(&r), out) << in;
		// Both are raw slots without a destructor, so they are freed on each round.
		fake::detail::string_destroy(&s);
		fake::detail::string_destroy(&r);
	}
}

TEST(FakeMethodBinds, HashesMustMatchTheEngines) {
	Engine engine;
	auto get_bind = fn<gde::ClassdbGetMethodBind>("classdb_get_method_bind");
	Name cls("FileAccess");
	Name inherited("get_class");
	Name method("get_length");
	EXPECT_NE(get_bind(&cls.slot, &method.slot, 3905245786), nullptr);
	EXPECT_NE(get_bind(&cls.slot, &inherited.slot, 201670096), nullptr); // found up the chain
	// Drops earlier messages, so that the single error counted below belongs to the failed lookup.
	engine.clear_output();
	EXPECT_EQ(get_bind(&cls.slot, &method.slot, 12345), nullptr);
	EXPECT_EQ(engine.errors().size(), 1u);
}

// FileAccess through ptrcall with the engine's encodings: String by pointer,
// ints as 64-bit, bool returns one byte, open returns into a Ref slot.
TEST(FakeMethodBinds, FileAccessThroughPtrcall) {
	Engine engine;
	auto get_bind = fn<gde::ClassdbGetMethodBind>("classdb_get_method_bind");
	auto ptrcall = fn<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall");
	Name cls("FileAccess");
	Name open_name("open");
	Name store_name("store_string");
	Name len_name("get_length");
	Name unref_name("unreference");
	Name rc("RefCounted");
	auto open = get_bind(&cls.slot, &open_name.slot, 1247358404);
	auto store = get_bind(&cls.slot, &store_name.slot, 2323990056);
	auto length = get_bind(&cls.slot, &len_name.slot, 3905245786);
	auto unreference = get_bind(&rc.slot, &unref_name.slot, 2240911060);
	// A null bind would make the calls below meaningless, so the test stops here if a hash is
	// refused.
	ASSERT_TRUE(open && store && length && unreference);

	void *path = nullptr;
	fake::detail::string_new(&path, "user://a.txt");
	int64_t mode = 2;
	// Each entry is the address of a value: the String slot and the 64-bit integer. The array
	// reads path again at each call, so it also serves the second open.
	const void *open_args[] = {&path, &mode};
	// Null before the call, since a Ref return releases whatever object the slot already holds.
	void *ref = nullptr;
	ptrcall(open, nullptr, open_args, &ref);
	ASSERT_NE(ref, nullptr);
	auto *file = static_cast<fake::Object *>(ref);
	EXPECT_EQ(Engine::refcount(file), 1);

	void *text = nullptr;
	fake::detail::string_new(&text, "h\xc3\xa9\n");
	const void *store_args[] = {&text};
	uint8_t ok = 0;
	ptrcall(store, file, store_args, &ok);
	EXPECT_EQ(ok, 1);
	// Starts at a length no file can have, so a call that writes nothing fails the check. The
	// stored text is three characters but 1 + 2 + 1 = 4 bytes.
	int64_t len = -1;
	ptrcall(length, file, nullptr, &len);
	EXPECT_EQ(len, 4);

	uint8_t die = 0;
	// A result of 1 tells the caller that the count reached zero and that destroying the object is
	// now its job.
	ptrcall(unreference, file, nullptr, &die);
	EXPECT_EQ(die, 1);
	EXPECT_EQ(engine.live_file_handles(), 1); // counting down frees nothing by itself
	fn<gde::ObjectDestroy>("object_destroy")(file);
	// The object is gone, and the next open returns into this slot, so the stale pointer has to be
	// cleared.
	ref = nullptr;
	EXPECT_EQ(engine.live_file_handles(), 0);

	// Read from the real path after the object is destroyed, so it shows what actually reached the
	// disk.
	std::ifstream in(engine.os_path("user://a.txt"));
	std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(content, "h\xc3\xa9\n");
	EXPECT_EQ(engine.file_calls("user://a.txt"), (std::vector<std::string>{"open", "store_string", "get_length"}));

	// WRITE never creates folders.
	fake::detail::string_destroy(&path);
	fake::detail::string_new(&path, "user://missing/b.txt");
	ptrcall(open, nullptr, open_args, &ref);
	EXPECT_EQ(ref, nullptr);
	fake::detail::string_destroy(&path);
	fake::detail::string_destroy(&text);
}

// ProjectSettings as the engine keeps it: a setting's flags and property info
// only for a setting that exists, get_setting's default only for one that doesn't.
TEST(FakeMethodBinds, ProjectSettingsThroughPtrcall) {
	Engine engine;
	auto get_bind = fn<gde::ClassdbGetMethodBind>("classdb_get_method_bind");
	auto ptrcall = fn<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall");
	Name cls("ProjectSettings");
	Name set_name("set_setting");
	Name get_name("get_setting");
	Name initial_name("set_initial_value");
	Name info_name("add_property_info");
	auto set = get_bind(&cls.slot, &set_name.slot, 402577236);
	auto get = get_bind(&cls.slot, &get_name.slot, 223050753);
	auto initial = get_bind(&cls.slot, &initial_name.slot, 402577236);
	auto info = get_bind(&cls.slot, &info_name.slot, 4155329257);
	ASSERT_TRUE(set && get && initial && info);
	Name singleton_name("ProjectSettings");
	// The singletons have to be registered before the lookup by name below can find one.
	engine.state().register_core_singletons(); // as after the core level
	void *project = fn<gde::GlobalGetSingleton>("global_get_singleton")(&singleton_name.slot);
	ASSERT_NE(project, nullptr);

	void *key = nullptr;
	fake::detail::string_new(&key, "app/x");
	Value seven(7);
	// The two encodings differ: the String goes as the address of its slot, the Variant as the
	// address of the whole Variant.
	const void *pair[] = {&key, seven.raw()};
	// The error counts from here on are running totals: 1 after the early call, 2 after the
	// unnamed property.
	engine.clear_output();
	ptrcall(initial, project, pair, nullptr);
	ASSERT_EQ(engine.errors().size(), 1u); // not yet a setting
	Value fallback("none");
	Value got;
	const void *get_args[] = {&key, fallback.raw()};
	// The setting does not exist yet, so the default comes back. The later call passes the same
	// default and must return 7 instead.
	ptrcall(get, project, get_args, got.raw());
	EXPECT_EQ(got.as_string(), "none");

	ptrcall(set, project, pair, nullptr);
	// The same call that failed above now succeeds, because set has created the setting; the error
	// count stays at 1.
	ptrcall(initial, project, pair, nullptr);
	ptrcall(get, project, get_args, got.raw());
	EXPECT_EQ(got.type(), gde::TYPE_INT);
	EXPECT_EQ(got.as_int(), 7);
	EXPECT_EQ(engine.errors().size(), 1u);

	Value hint = Value::dict({{Value("name"), Value("app/x")}, {Value("type"), Value(2)}, {Value("usage"), Value(0)}});
	// A Dictionary argument is the address of its slot, which sits in the Variant's payload, so
	// data is passed and not the Variant.
	const void *info_args[] = {hint.raw()->data};
	ptrcall(info, project, info_args, nullptr);
	EXPECT_EQ(engine.warnings().size(), 1u); // "usage" is not supported
	ASSERT_TRUE(engine.project_setting("app/x")->info.has_value());
	EXPECT_EQ(engine.project_setting("app/x")->info->type, gde::TYPE_INT);
	// Without a "name" entry there is no setting to attach the info to, which is reported as an
	// error.
	Value unnamed = Value::dict({{Value("type"), Value(2)}});
	const void *unnamed_args[] = {unnamed.raw()->data};
	ptrcall(info, project, unnamed_args, nullptr);
	EXPECT_EQ(engine.errors().size(), 2u);

	Value nil;
	const void *erase[] = {&key, nil.raw()};
	ptrcall(set, project, erase, nullptr); // nil erases, as ProjectSettings::_set does
	EXPECT_FALSE(engine.project_setting("app/x").has_value());
	fake::detail::string_destroy(&key);
}

// Output: stored by default; discarded but counted when asked; the hook sees
// every line either way, on the printing thread, after the engine let go of
// its own lock (so it may read the output again).
TEST(FakeOutput, DiscardSwitchAndHook) {
	Engine engine;
	Name print_name("print");
	auto print =
	        fn<gde::VariantGetPtrUtilityFunction>("variant_get_ptr_utility_function")(&print_name.slot, 2648703342);
	ASSERT_NE(print, nullptr);
	auto print_error = fn<gde::PrintError>("print_error");
	auto print_warning = fn<gde::PrintWarning>("print_warning");
	const auto say = [&](const char *text) {
		Value v(text);
		const void *args[] = {v.raw()};
		print(nullptr, args, 1);
	};

	// Filled by the hook through references to these locals, which is why the hook is taken off
	// again before they go out of scope.
	std::vector<std::pair<fake::Output, std::string>> seen;
	size_t stored_when_seen = 0;
	engine.set_output_hook([&](fake::Output kind, const fake::Message &m) {
		seen.emplace_back(kind, m.description);
		// Reading the output inside the hook shows that the line is stored before the hook runs,
		// and that the hook may call back into the engine.
		stored_when_seen = engine.console().size() + engine.errors().size() + engine.warnings().size();
	});
	say("kept");
	// Exactly 1: "kept" was already stored when the hook saw it.
	EXPECT_EQ(stored_when_seen, 1u);
	engine.set_discard_output(true);
	say("dropped");
	print_error("bad", "f", "file", 1, 0);
	print_warning("odd", "f", "file", 2, 0);
	engine.set_discard_output(false);
	engine.set_output_hook({});
	say("unseen");

	EXPECT_EQ(engine.console(), (std::vector<std::string>{"kept", "unseen"}));
	EXPECT_TRUE(engine.errors().empty());
	EXPECT_TRUE(engine.warnings().empty());
	// Three lines arrived while discarding was on: "dropped", "bad" and "odd".
	EXPECT_EQ(engine.discarded_output(), 3);
	const std::vector<std::pair<fake::Output, std::string>> expected = {{fake::Output::print, "kept"},
	        {fake::Output::print, "dropped"}, {fake::Output::error, "bad"}, {fake::Output::warning, "odd"}};
	// The hook got the discarded lines too, in order. "unseen" is missing because the hook was
	// removed before it was printed.
	EXPECT_EQ(seen, expected);
}

// A tiny in-process extension class, registered through the interface as a
// library would, to check how the fake calls into extension methods.
struct Probe {
	// What the callbacks record, kept static because they are plain functions without access to
	// the test's locals.
	static inline int64_t seen_int = 0;
	static inline std::string seen_text;
	static inline void *seen_ret = nullptr;
	static inline int freed = 0;
	static inline fake::Object *made = nullptr;

	// Builds the engine object from the base class first, then ties it to the Probe class. The
	// address of freed serves as instance pointer for each Probe, so no separate instance is
	// allocated.
	static gde::ObjectPtr create(void *, gde::Bool) {
		Name base("RefCounted");
		Name self("Probe");
		auto *o = fn<gde::ClassdbConstructObject2>("classdb_construct_object2")(&base.slot);
		fn<gde::ObjectSetInstance>("object_set_instance")(o, &self.slot, &freed);
		return o;
	}
	// The instance pointer is the shared counter, so each freed object adds one to it.
	static void free(void *, gde::ClassInstancePtr instance) { ++*static_cast<int *>(instance); }
	// echo(n: int, s: String) -> Probe: returns a new Probe through the Ref slot.
	static void ptrcall(void *, gde::ClassInstancePtr, const gde::ConstTypePtr *args, gde::TypePtr r_ret) {
		seen_int = *static_cast<const int64_t *>(args[0]);
		seen_text = fake::detail::string_utf8(args[1]);
		// The address is kept so that the test can work out where in the return Variant it points.
		seen_ret = r_ret;
		made = static_cast<fake::Object *>(create(nullptr, 1));
		// Stores the new object and takes its first reference, so the count stays at 1 and the
		// slot is the owner.
		fn<gde::RefSetObject>("ref_set_object")(r_ret, made);
	}
};

TEST(FakeCalls, ValidatedCallPassesPointersIntoTheVariants) {
	Engine engine;
	Name cls("Probe");
	Name parent("RefCounted");
	Name method("echo");
	Name empty("");
	Name arg0("n");
	Name arg1("v");
	Name ret_cls("Probe");
	void *hint = nullptr;
	fake::detail::string_new(&hint, "");
	gde::ClassCreationInfo5 info{};
	info.is_exposed = 1;
	info.create_instance_func = Probe::create;
	info.free_instance_func = Probe::free;
	// The same token has to be given when registering and when unregistering the class.
	void *library = &engine.state().library_token;
	fn<gde::ClassdbRegisterExtensionClass5>("classdb_register_extension_class5")(
	        library, &cls.slot, &parent.slot, &info);

	// These structures point at local names and at hint, which therefore have to live through the
	// registration call.
	gde::PropertyInfo ret{gde::TYPE_OBJECT, &empty.slot, &ret_cls.slot, 0, &hint, 6};
	gde::PropertyInfo args[2] = {{gde::TYPE_INT, &arg0.slot, &empty.slot, 0, &hint, 6},
	        {gde::TYPE_STRING, &arg1.slot, &empty.slot, 0, &hint, 6}};
	gde::ArgumentMetadata meta[2] = {gde::METADATA_NONE, gde::METADATA_NONE};
	gde::ClassMethodInfo mi{};
	mi.name = &method.slot;
	mi.ptrcall_func = Probe::ptrcall;
	mi.method_flags = gde::METHOD_FLAG_NORMAL;
	mi.has_return_value = 1;
	mi.return_value_info = &ret;
	mi.argument_count = 2;
	mi.arguments_info = args;
	mi.arguments_metadata = meta;
	fn<gde::ClassdbRegisterExtensionClassMethod>("classdb_register_extension_class_method")(library, &cls.slot, &mi);

	{
		// The inner scope ends the Values before the freed instances are counted and the class is
		// unregistered.
		Value self = engine.instantiate("Probe");
		ASSERT_EQ(Engine::refcount(self.as_object()), 1);
		Value result = engine.validated_call(self.as_object(), "echo", {Value(7), Value("x")});
		ASSERT_EQ(result.type(), gde::TYPE_OBJECT);
		EXPECT_EQ(result.as_object(), Probe::made);
		// The reference taken in the return slot passes to the result; a second one would show as
		// 2 and leak the object.
		EXPECT_EQ(Engine::refcount(Probe::made), 1);
		// Arguments are the int64 and the String inside their Variants.
		EXPECT_EQ(Probe::seen_int, 7);
		EXPECT_EQ(Probe::seen_text, "x");
		// The Object return slot is the pointer field of the return Variant, at offset 16.
		EXPECT_EQ(static_cast<char *>(Probe::seen_ret) - reinterpret_cast<char *>(result.raw()), 16);
		// The plain ptrcall path must hand over its returned reference in the same way.
		Value again = engine.ptrcall(self.as_object(), "echo", {Value(1), Value("y")});
		EXPECT_EQ(Engine::refcount(again.as_object()), 1);
	}
	// Three instances: self, plus one made by each of the two echo calls.
	EXPECT_EQ(Probe::freed, 3);
	EXPECT_EQ(engine.freed_instances("Probe"), 3);
	// Done last, when no instance of the class is left alive.
	fn<gde::ClassdbUnregisterExtensionClass>("classdb_unregister_extension_class")(library, &cls.slot);
	fake::detail::string_destroy(&hint);
}

} // namespace

namespace {

// OS.add_logger / remove_logger as core/core_bind.cpp has them: a Ref<Logger>
// argument (anything else is null there), the list holds its own reference,
// adding twice or removing a stranger is an error. free() refuses RefCounted.
TEST(FakeLoggers, TheOsListHoldsAReferenceAndRefusesDuplicatesAndStrangers) {
	Engine engine;
	auto get_bind = fn<gde::ClassdbGetMethodBind>("classdb_get_method_bind");
	auto ptrcall = fn<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall");
	Name os_class("OS");
	Name add_name("add_logger");
	Name remove_name("remove_logger");
	auto add = get_bind(&os_class.slot, &add_name.slot, 4261188958);
	auto remove = get_bind(&os_class.slot, &remove_name.slot, 4261188958);
	ASSERT_TRUE(add && remove);
	fake::Object *os = engine.state().os_object; // a singleton by name only once CORE is initialised

	Value logger = engine.instantiate("Logger");
	fake::Object *object = logger.as_object();
	// An Object argument is the address of a variable holding the pointer, not the pointer itself.
	const void *args[] = {&object};
	ptrcall(add, os, args, nullptr);
	// One reference belongs to the logger Value and the second to the list.
	EXPECT_EQ(Engine::refcount(object), 2);
	EXPECT_EQ(engine.engine_loggers(), 1);
	engine.clear_output();
	ptrcall(add, os, args, nullptr);
	EXPECT_EQ(engine.errors().size(), 1u);
	EXPECT_EQ(engine.engine_loggers(), 1);
	ptrcall(remove, os, args, nullptr);
	EXPECT_EQ(Engine::refcount(object), 1);
	ptrcall(remove, os, args, nullptr);
	EXPECT_EQ(engine.errors().size(), 2u);

	// This object is RefCounted but no Logger, so the method sees null: one more error, and the
	// list stays empty.
	Value plain = engine.instantiate("RefCounted");
	fake::Object *stranger = plain.as_object();
	const void *stranger_args[] = {&stranger};
	ptrcall(add, os, stranger_args, nullptr);
	EXPECT_EQ(engine.errors().size(), 3u);
	EXPECT_EQ(engine.engine_loggers(), 0);

	// Refused because its lifetime belongs to the count, and plain still holds a reference.
	EXPECT_FALSE(engine.script_free(stranger));
	EXPECT_EQ(engine.errors().back().description, "Can't free a RefCounted object.");
	// Printing with a logger that answers no virtual method calls nothing.
	ptrcall(add, os, args, nullptr);
	engine.push_error("x");
	engine.crash();
	EXPECT_EQ(engine.crashes(), 1);
	// Takes the list's reference back, which leaves the logger Value as the last holder.
	ptrcall(remove, os, args, nullptr);
}

} // namespace
