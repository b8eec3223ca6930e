// The console reporter, keeping each run's items per second so that a program
// can print its figures as ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sorvic_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run> &runs) override {
		ConsoleReporter::ReportRuns(runs);
		// With repetitions the median, reported after the single runs, wins.
		for (const Run &run : runs) {
			const auto rate = run.counters.find("items_per_second");
			const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
			if (usable && !run.error_occurred && rate != run.counters.end()) {
				per_second[run.run_name.str()] = rate->second.value;
			}
		}
	}

	// "name  N items/s = R.RRx baseline"; nothing when either run is missing.
	void print_ratio(const std::string &name, const std::string &baseline, const char *items = "records") const {
		const auto measured = per_second.find(name);
		const auto base = per_second.find(baseline);
		if (measured == per_second.end() || base == per_second.end() || base->second <= 0) {
			return;
		}
		std::printf("%-14s %12.0f %s/s = %.2fx %s\n", name.c_str(), measured->second, items,
		        measured->second / base->second, baseline.c_str());
	}

private:
	std::map<std::string, double> per_second;
};

// Runs the benchmarks named on the command line through `reporter`; false when
// the command line has arguments Google Benchmark doesn't know.
inline bool run_benchmarks(int argc, char **argv, RatioReporter &reporter) {
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return false;
	}
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	std::printf("\n");
	return true;
}

} // namespace sorvic_bench
