// Names parameterised cases after their `name` member.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
	template <typename Case>
	std::string operator()(const testing::TestParamInfo<Case> &test) const {
		return test.param.name;
	}
};
