/*
 * Captures standard output and checks that LogPrintf writes the formatted text exactly, newline
 * included.
 */
#include "analysis/log_printf.h"

#include <gtest/gtest.h>

TEST(LogPrintf, WritesTheFormattedLineToStandardOutput)
{
  testing::internal::CaptureStdout();
  LogPrintf("[BrimelStavemark] %s %d\n", "track", 7);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[BrimelStavemark] track 7\n");
}
