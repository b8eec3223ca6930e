// The whole road of one entry, as a script pays for it: Log.info through the
// engine's call, the builder freed, the line rendered and printed, the record
// buffered and flushed to a file every 32 entries (the default size). The
// engine is the fake one, its console discarding lines as a sink would.
//
// Baseline, in the same engine and run: what a GDScript developer's own
// print-based logging of the same line costs,
//     print("%s\t%d\t%s\t%34s\t%s" % [Time.get_datetime_string_from_system(true) + "Z",
//             Time.get_ticks_msec(), "INFO", "[Player]", message])
// : the same two Time calls through their method binds, the line formatted
// natively (snprintf standing for the engine's String formatting), made an
// engine String and handed to the same print. It writes no file and makes no
// record, so the ratio is the price of the logger's extras over a bare print.
#include "fake_engine.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fake::Engine;
using fake::Value;

constexpr const char *TAG = "Player";
constexpr const char *MESSAGE = "Spawned at checkpoint 3";
constexpr const char *LOG_PATH = "user://logs/game.jsonl";

Engine *engine = nullptr;
fake::Object *log_object = nullptr;

template <typename F>
F interface(const char *name) {
	return reinterpret_cast<F>(Engine::get_proc_address(name));
}

// The engine calls a print-based logger makes, looked up once as the engine's own code has them.
struct PrintLogger {
	gde::ObjectMethodBindPtrcall ptrcall = interface<gde::ObjectMethodBindPtrcall>("object_method_bind_ptrcall");
	gde::StringNewWithUtf8CharsAndLen2 string_new =
	        interface<gde::StringNewWithUtf8CharsAndLen2>("string_new_with_utf8_chars_and_len2");
	gde::StringToUtf8Chars string_utf8 = interface<gde::StringToUtf8Chars>("string_to_utf8_chars");
	gde::VariantDestroy variant_destroy = interface<gde::VariantDestroy>("variant_destroy");
	gde::VariantNewNil variant_nil = interface<gde::VariantNewNil>("variant_new_nil");
	gde::PtrDestructor string_destroy =
	        interface<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_STRING);
	gde::VariantFromTypeConstructorFunc variant_from_string =
	        interface<gde::GetVariantFromTypeConstructor>("get_variant_from_type_constructor")(gde::TYPE_STRING);
	gde::MethodBindPtr datetime = bind("Time", "get_datetime_string_from_system", 1136425492);
	gde::MethodBindPtr ticks = bind("Time", "get_ticks_msec", 3905245786);
	gde::PtrUtilityFunction print = utility("print", 2648703342);
	fake::Object *time = engine->singleton("Time");

	struct Name {
		alignas(8) unsigned char slot[gde::STRING_NAME_SIZE];
		explicit Name(const char *text) {
			interface<gde::StringNameNewWithUtf8CharsAndLen>("string_name_new_with_utf8_chars_and_len")(slot, text, -1);
		}
		~Name() { interface<gde::VariantGetPtrDestructor>("variant_get_ptr_destructor")(gde::TYPE_STRING_NAME)(slot); }
	};
	static gde::MethodBindPtr bind(const char *cls, const char *method, gde::Int hash) {
		Name c(cls);
		Name m(method);
		return interface<gde::ClassdbGetMethodBind>("classdb_get_method_bind")(c.slot, m.slot, hash);
	}
	static gde::PtrUtilityFunction utility(const char *name, gde::Int hash) {
		Name n(name);
		return interface<gde::VariantGetPtrUtilityFunction>("variant_get_ptr_utility_function")(n.slot, hash);
	}

	void log_line(const char *tag, const char *message) const {
		alignas(8) unsigned char text[gde::STRING_SIZE];
		string_new(text, "", 0);
		const gde::Bool utc = 1;
		const gde::Bool use_space = 0;
		const gde::ConstTypePtr datetime_args[] = {&utc, &use_space};
		ptrcall(datetime, time, datetime_args, text);
		char stamp[64];
		const gde::Int stamp_size = string_utf8(text, stamp, sizeof(stamp) - 1);
		stamp[stamp_size] = '\0';
		string_destroy(text);
		int64_t now = 0;
		ptrcall(ticks, time, nullptr, &now);

		char bracketed[256];
		std::snprintf(bracketed, sizeof(bracketed), "[%s]", tag);
		char line[512];
		const int size = std::snprintf(line, sizeof(line), "%sZ\t%lld\t%s\t%34s\t%s", stamp,
		        static_cast<long long>(now), "INFO", bracketed, message);
		string_new(text, line, size);
		alignas(8) unsigned char arg[gde::VARIANT_SIZE];
		variant_from_string(arg, text);
		string_destroy(text);
		alignas(8) unsigned char unused[gde::VARIANT_SIZE];
		variant_nil(unused);
		const gde::ConstTypePtr args[] = {arg};
		print(unused, args, 1);
		variant_destroy(arg);
		variant_destroy(unused);
	}
};

// Keeps the log file small: every so often, outside the timing, the file is
// emptied and the logger pointed at it again, so its handle starts at 0.
class FileRecycler {
public:
	void tick(benchmark::State &state) {
		if (++entries_ % 65536 != 0) {
			return;
		}
		state.PauseTiming();
		recycle();
		state.ResumeTiming();
	}
	static void recycle() {
		engine->call(log_object, "drain", {});
		std::filesystem::resize_file(engine->os_path(LOG_PATH), 0);
		engine->call(log_object, "set_log_path", {Value(LOG_PATH)});
	}

private:
	uint64_t entries_ = 0;
};

void configure(int suppression) {
	engine->call(log_object, "set_suppression", {Value(suppression)});
	FileRecycler::recycle();
}

void pipeline_entry(benchmark::State &state) {
	configure(0);
	const Value tag(TAG);
	const Value message(MESSAGE);
	FileRecycler files;
	for (auto _ : state) {
		engine->call("Log", "info", {tag, message});
		files.tick(state);
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

void pipeline_entry_two_pairs(benchmark::State &state) {
	configure(0);
	const Value tag(TAG);
	const Value message(MESSAGE);
	const Value hp_key("hp");
	const Value hp(100);
	const Value weapon_key("weapon");
	const Value weapon("sword");
	FileRecycler files;
	for (auto _ : state) {
		Value builder = engine->call("Log", "info", {tag, message}).value;
		engine->call(builder.as_object(), "attach", {hp_key, hp});
		engine->call(builder.as_object(), "attach", {weapon_key, weapon});
		builder = Value();
		files.tick(state);
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

void suppressed_entry(benchmark::State &state) {
	configure(2); // WARNING: the INFO entry stops at the level gate
	const Value tag(TAG);
	const Value message(MESSAGE);
	for (auto _ : state) {
		engine->call("Log", "info", {tag, message});
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
	configure(0);
}

void print_baseline(benchmark::State &state) {
	const PrintLogger logger;
	for (auto _ : state) {
		logger.log_line(TAG, MESSAGE);
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

// What the sink adds to a batch to find its file cut or grown: FileAccess
// seek_end and get_position on the held handle, through their binds.
void batch_end_check(benchmark::State &state) {
	configure(0);
	engine->call("Log", "error", {Value(TAG), Value(MESSAGE)}); // the file exists
	const gde::MethodBindPtr open = PrintLogger::bind("FileAccess", "open", 1247358404);
	const gde::MethodBindPtr seek_end = PrintLogger::bind("FileAccess", "seek_end", 1995695955);
	const gde::MethodBindPtr position = PrintLogger::bind("FileAccess", "get_position", 3905245786);
	const gde::MethodBindPtr unreference = PrintLogger::bind("RefCounted", "unreference", 2240911060);
	const PrintLogger calls;
	alignas(8) unsigned char path[gde::STRING_SIZE];
	calls.string_new(path, LOG_PATH, gde::Int(std::string_view(LOG_PATH).size()));
	const int64_t read_write = 3;
	const gde::ConstTypePtr open_args[] = {path, &read_write};
	gde::ObjectPtr file = nullptr;
	calls.ptrcall(open, nullptr, open_args, &file);
	const int64_t from_end = 0;
	const gde::ConstTypePtr seek_args[] = {&from_end};
	for (auto _ : state) {
		int64_t end = 0;
		calls.ptrcall(seek_end, file, seek_args, nullptr);
		calls.ptrcall(position, file, nullptr, &end);
		benchmark::DoNotOptimize(end);
	}
	gde::Bool last = 0;
	calls.ptrcall(unreference, file, nullptr, &last);
	if (last != 0) {
		interface<gde::ObjectDestroy>("object_destroy")(file);
	}
	calls.string_destroy(path);
	state.SetItemsProcessed(int64_t(state.iterations()));
}

// What the sink adds at most once per 50 ms to find its file removed, moved
// away or replaced: FileAccess.file_exists and FileAccess.get_size on the path.
void batch_path_check(benchmark::State &state) {
	configure(0);
	engine->call("Log", "error", {Value(TAG), Value(MESSAGE)}); // the file exists, held
	const gde::MethodBindPtr exists = PrintLogger::bind("FileAccess", "file_exists", 2323990056);
	const gde::MethodBindPtr size = PrintLogger::bind("FileAccess", "get_size", 1597066294);
	const PrintLogger calls;
	alignas(8) unsigned char path[gde::STRING_SIZE];
	calls.string_new(path, LOG_PATH, gde::Int(std::string_view(LOG_PATH).size()));
	const gde::ConstTypePtr args[] = {path};
	for (auto _ : state) {
		gde::Bool found = 0;
		int64_t length = 0;
		calls.ptrcall(exists, nullptr, args, &found);
		calls.ptrcall(size, nullptr, args, &length);
		benchmark::DoNotOptimize(found);
		benchmark::DoNotOptimize(length);
	}
	calls.string_destroy(path);
	state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(pipeline_entry)->Name("entry");
BENCHMARK(batch_end_check)->Name("batch_end_check");
BENCHMARK(batch_path_check)->Name("batch_path_check");
BENCHMARK(pipeline_entry_two_pairs)->Name("entry_two_pairs");
BENCHMARK(suppressed_entry)->Name("suppressed");
BENCHMARK(print_baseline)->Name("baseline_print");

// The baseline must print the very line the logger prints, or the ratio says nothing.
bool same_line() {
	engine->set_discard_output(false);
	engine->clear_output();
	engine->call("Log", "info", {Value(TAG), Value(MESSAGE)});
	PrintLogger().log_line(TAG, MESSAGE);
	const std::vector<std::string> lines = engine->console();
	engine->set_discard_output(true);
	engine->clear_output();
	return lines.size() == 2 && lines[0] == lines[1];
}

} // namespace

int main(int argc, char **argv) {
	Engine fake_engine;
	engine = &fake_engine;
	if (!fake_engine.boot(SORVIC_LIBRARY_PATH) || (log_object = fake_engine.singleton("Log")) == nullptr) {
		std::fprintf(stderr, "the library did not start in the fake engine\n");
		return 1;
	}
	std::filesystem::create_directories(fake_engine.os_path("user://logs"));
	if (!same_line()) {
		std::fprintf(stderr, "the baseline does not print the same line as the library\n");
		return 1;
	}
	sorvic_bench::RatioReporter reporter;
	if (!sorvic_bench::run_benchmarks(argc, argv, reporter)) {
		return 1;
	}
	reporter.print_ratio("entry", "baseline_print", "entries");
	reporter.print_ratio("entry_two_pairs", "baseline_print", "entries");
	reporter.print_ratio("suppressed", "baseline_print", "entries");
	// Once per batch of 32 entries (the default buffer size), and at most once per 50 ms.
	reporter.print_ratio("batch_end_check", "entry", "entries");
	reporter.print_ratio("batch_path_check", "entry", "entries");
	fake_engine.stop();
	const bool clean = fake_engine.errors().empty();
	fake_engine.unload();
	return clean ? 0 : 1;
}
