/*
 * Checks that month keys are filtered, sorted and freed of duplicates.
 */
#include "ddd/report/text/MonthKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(MonthKeys, KeepsWellFormedKeysSortedOnce) {
    // Month 13, month 00, other separators, short parts, letters and trailing blanks are all
    // dropped.
    const std::vector<std::string> texts = {"2024/13", "2024/00", "2024-05", "24/05",   "2024/05",
                                            "2024/05", "2023/12", "2024/5",  "202a/01", "2024/10 "};
    EXPECT_EQ(ddd::report::monthKeysOf(texts), (std::vector<std::string>{"2023/12", "2024/05"}));
    EXPECT_TRUE(ddd::report::monthKeysOf({}).empty());
}

}  // namespace
