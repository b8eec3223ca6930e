// Text joined at compile time: the class texts built from tables.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gde {

// Text of N characters, NUL-terminated.
template <size_t N>
struct JoinedText {
	std::array<char, N + 1> chars{};
	size_t length = 0;
	constexpr void append(std::string_view part) {
		for (const char c : part) {
			chars[length++] = c;
		}
	}
	constexpr std::string_view view() const { return {chars.data(), N}; }
	constexpr const char *c_str() const { return chars.data(); }
};

template <size_t N, typename... Parts>
constexpr JoinedText<N> join(const Parts &...parts) {
	JoinedText<N> out;
	(out.append(parts), ...);
	return out;
}

} // namespace gde
