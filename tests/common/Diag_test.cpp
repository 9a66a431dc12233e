/*
 * Captures stderr to check that a message becomes one prefixed line.
 */
#include "ddd/common/Diag.h"

#include <gtest/gtest.h>

TEST(Diag, WritesOnePrefixedLine) {
    ::testing::internal::CaptureStderr();
    ddd::app::logDiag("x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DIAG: x\n");
}
