// Cost of the two texts made for every written entry, the JSON line and the
// console line, against naive ways of building the same text measured in the
// same run. The figures that matter are the ratios printed at the end; on a
// busy machine --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// steadies them (the median is used).
#include "record/entry.h"
#include "record/line_template.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

using sorvic_logger::record::Attached;
using sorvic_logger::record::JsonLogEntry;
using sorvic_logger::record::DEFAULT_FORMAT;
using sorvic_logger::record::DEFAULT_TAG_WIDTH;

// A typical entry: short texts, nothing to escape, two pairs.
const JsonLogEntry &typical() {
	static const JsonLogEntry record{"2025-03-14T09:26:53Z", "Player", "INFO", "Spawned at checkpoint 3", 15234,
	        Attached{{"hp", "100"}, {"weapon", "sword"}}};
	return record;
}

// The baselines skip escaping: valid only because the typical entry needs none.
std::string json_by_ostringstream(const JsonLogEntry &r) {
	std::ostringstream out;
	out << "{\"timestamp\":\"" << r.timestamp << "\",\"tag\":\"" << r.tag << "\",\"level\":\"" << r.level
	    << "\",\"message\":\"" << r.message << "\",\"ticks_msec\":" << r.ticks_msec << ",\"attached\":{";
	bool first = true;
	for (const auto &[key, value] : *r.attached) {
		out << (first ? "" : ",") << '"' << key << "\":\"" << value << '"';
		first = false;
	}
	out << "}}\n";
	return out.str();
}

std::string json_by_snprintf(const JsonLogEntry &r) {
	char buffer[512];
	int n = std::snprintf(buffer, sizeof(buffer),
	        "{\"timestamp\":\"%s\",\"tag\":\"%s\",\"level\":\"%s\",\"message\":\"%s\",\"ticks_msec\":%llu,\"attached\":"
	        "{",
	        r.timestamp.c_str(), r.tag.c_str(), r.level.c_str(), r.message.c_str(),
	        static_cast<unsigned long long>(r.ticks_msec));
	bool first = true;
	for (const auto &[key, value] : *r.attached) {
		n += std::snprintf(buffer + n, sizeof(buffer) - size_t(n), "%s\"%s\":\"%s\"", first ? "" : ",", key.c_str(),
		        value.c_str());
		first = false;
	}
	n += std::snprintf(buffer + n, sizeof(buffer) - size_t(n), "}}\n");
	return std::string(buffer, size_t(n));
}

// The default template's line, the tag right-aligned in a column of 34.
std::string console_by_ostringstream(const JsonLogEntry &r) {
	std::ostringstream out;
	out << r.timestamp << '\t' << r.ticks_msec << '\t' << r.level << '\t' << std::setw(int(DEFAULT_TAG_WIDTH) + 2)
	    << ("[" + r.tag + "]") << '\t' << r.message << '\t';
	bool first = true;
	for (const auto &[key, value] : *r.attached) {
		out << (first ? "" : ", ") << key << '=' << value;
		first = false;
	}
	return out.str();
}

// RapidJSON's Writer on the same record, member by member, into a buffer it reuses.
void json_by_rapidjson(const JsonLogEntry &r, rapidjson::StringBuffer &buffer) {
	buffer.Clear();
	rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
	const auto string = [&](const std::string &text) { writer.String(text.data(), rapidjson::SizeType(text.size())); };
	writer.StartObject();
	writer.Key("timestamp");
	string(r.timestamp);
	writer.Key("tag");
	string(r.tag);
	writer.Key("level");
	string(r.level);
	writer.Key("message");
	string(r.message);
	writer.Key("ticks_msec");
	writer.Uint64(r.ticks_msec);
	if (r.attached && !r.attached->empty()) {
		writer.Key("attached");
		writer.StartObject();
		for (const auto &[key, value] : *r.attached) {
			writer.Key(key.data(), rapidjson::SizeType(key.size()));
			string(value);
		}
		writer.EndObject();
	}
	writer.EndObject();
	buffer.Put('\n');
}

std::string json_line(const JsonLogEntry &r) {
	return sorvic_logger::record::to_json_line(r);
}

std::string console_line(const JsonLogEntry &r) {
	return sorvic_logger::record::render_line(DEFAULT_FORMAT, DEFAULT_TAG_WIDTH, r);
}

template <std::string (*Make)(const JsonLogEntry &)>
void make_line(benchmark::State &state) {
	const JsonLogEntry &record = typical();
	for (auto _ : state) {
		std::string line = Make(record);
		benchmark::DoNotOptimize(line.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

// Both writers append to a buffer kept across records, as a batch is written.
void json_line_reused(benchmark::State &state) {
	const JsonLogEntry &record = typical();
	std::string buffer;
	for (auto _ : state) {
		buffer.clear();
		sorvic_logger::record::append_json_line(buffer, record);
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

void json_line_rapidjson(benchmark::State &state) {
	const JsonLogEntry &record = typical();
	rapidjson::StringBuffer buffer;
	for (auto _ : state) {
		json_by_rapidjson(record, buffer);
		benchmark::DoNotOptimize(buffer.GetString());
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(make_line<json_line>)->Name("json_line");
BENCHMARK(json_line_reused)->Name("json_line/reused_buffer");
BENCHMARK(json_line_rapidjson)->Name("json_line/baseline_rapidjson_writer");
BENCHMARK(make_line<json_by_ostringstream>)->Name("json_line/baseline_ostringstream");
BENCHMARK(make_line<json_by_snprintf>)->Name("json_line/baseline_snprintf");
// As the singleton renders: the template split once, the line into a buffer kept across entries.
void console_line_held_template(benchmark::State &state) {
	const JsonLogEntry &record = typical();
	const sorvic_logger::record::LineTemplate line_template(DEFAULT_FORMAT);
	std::string line;
	for (auto _ : state) {
		line.clear();
		line_template.render(record, DEFAULT_TAG_WIDTH, line);
		benchmark::DoNotOptimize(line.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(make_line<console_line>)->Name("console_line");
BENCHMARK(console_line_held_template)->Name("console_line/held_template");
BENCHMARK(make_line<console_by_ostringstream>)->Name("console_line/baseline_ostringstream");

} // namespace

int main(int argc, char **argv) {
	// A ratio means something only when both sides make the same text.
	const JsonLogEntry &record = typical();
	rapidjson::StringBuffer rapidjson_line;
	json_by_rapidjson(record, rapidjson_line);
	if (json_line(record) != rapidjson_line.GetString() || json_line(record) != json_by_ostringstream(record) ||
	        json_line(record) != json_by_snprintf(record) || console_line(record) != console_by_ostringstream(record)) {
		std::fprintf(stderr, "a baseline does not make the same line as the library\n");
		return 1;
	}
	sorvic_bench::RatioReporter reporter;
	if (!sorvic_bench::run_benchmarks(argc, argv, reporter)) {
		return 1;
	}
	reporter.print_ratio("json_line/reused_buffer", "json_line/baseline_rapidjson_writer");
	reporter.print_ratio("json_line", "json_line/baseline_ostringstream");
	reporter.print_ratio("json_line", "json_line/baseline_snprintf");
	reporter.print_ratio("console_line", "console_line/baseline_ostringstream");
	reporter.print_ratio("console_line/held_template", "console_line/baseline_ostringstream");
	return 0;
}
