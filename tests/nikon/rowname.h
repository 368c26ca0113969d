// Test names for TEST_P tables whose rows carry a `name`.
#ifndef KL_TESTS_NIKON_ROWNAME_H
#define KL_TESTS_NIKON_ROWNAME_H

#include <gtest/gtest.h>

#include <string>

template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row)
{
    return row.param.name;
}

#endif // KL_TESTS_NIKON_ROWNAME_H
