/*
 * Builds the names of rotated log files, reads a number back out of such a name, and works out
 * which numbers a rotation adds and drops. Writing and reading split the name at the same dot, so
 * they must change together. Only strings and numbers are handled here; the plan is returned, not
 * carried out.
 */
#include "output/file_names.h"

#include <algorithm>

namespace sorvic_logger::output {

namespace {

// Digits without a leading zero that an int64_t holds: the names rotation makes.
constexpr size_t MAX_DIGITS = 18;

} // namespace

std::string before_extension(std::string_view path, std::string_view text) {
	const size_t name_start = path.find_last_of("/\\") + 1; // 0 when there is no folder
	const size_t dot = path.rfind('.');
	// A dot in a folder or at the name's start doesn't count: "logs.d/game" and "logs/.game" get
	// the text at their end.
	const size_t split = dot != std::string_view::npos && dot > name_start ? dot : path.size();
	std::string name(path.substr(0, split));
	name += text;
	name += path.substr(split);
	return name;
}

std::string rotated_name(std::string_view path, int64_t n) {
	std::string number(ROTATION_MARK);
	number += std::to_string(n);
	return before_extension(path, number);
}

int64_t rotation_number(std::string_view name, std::string_view log_name) {
	// before_extension's split: the last dot that is not the name's first character.
	const size_t dot = log_name.rfind('.');
	const size_t split = dot != std::string_view::npos && dot > 0 ? dot : log_name.size();
	const std::string_view stem = log_name.substr(0, split);
	const std::string_view extension = log_name.substr(split);
	const size_t digits_start = stem.size() + ROTATION_MARK.size();
	// The length check leaves room for at least one digit, so stem and extension can't overlap.
	if (name.size() <= digits_start + extension.size() || !name.starts_with(stem) || !name.ends_with(extension) ||
	        name.substr(stem.size(), ROTATION_MARK.size()) != ROTATION_MARK) {
		return 0;
	}
	const std::string_view digits = name.substr(digits_start, name.size() - digits_start - extension.size());
	// Eighteen digits can't overflow the sum below.
	if (digits.empty() || digits.size() > MAX_DIGITS || digits[0] == '0' ||
	        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
		return 0;
	}
	int64_t n = 0;
	for (const char c : digits) {
		n = n * 10 + (c - '0');
	}
	return n;
}

RotationPlan plan_rotation(std::vector<int64_t> numbers, int32_t max_files, int64_t highest_used) {
	std::sort(numbers.begin(), numbers.end());
	RotationPlan plan;
	const size_t kept = max_files > 1 ? size_t(max_files) - 1 : 0; // rotated files kept
	if (kept > 0) {
		plan.next = std::max(numbers.empty() ? 0 : numbers.back(), highest_used) + 1;
		numbers.push_back(plan.next);
	}
	// The new number, being the highest, is always kept: {3, 4, 5} with max_files 3 and
	// highest_used 5 gives next 6 and removes 3 and 4.
	if (numbers.size() > kept) {
		plan.removed.assign(numbers.begin(), numbers.end() - std::ptrdiff_t(kept));
	}
	return plan;
}

} // namespace sorvic_logger::output
