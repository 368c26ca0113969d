// Names a TEST_P row after its `name` member, as GoogleTest accepts it.
#ifndef KL_TESTS_NIKONUNITS_ROWNAME_H
#define KL_TESTS_NIKONUNITS_ROWNAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct RowName {
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        std::string name = row.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    }
};

#endif // KL_TESTS_NIKONUNITS_ROWNAME_H
