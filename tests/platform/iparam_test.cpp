/*
 * Checks how IParam snaps, clamps and normalises values, and how IByteChunk reads back what was
 * put in. Double parameters round to their step with halves going away from zero, clamp to their
 * range, and ignore NaN and infinity. Int and bool parameters map linearly onto 0..1. Each chunk
 * read returns the offset just past the value, or -1 when it would start before the data or run
 * past its end.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/byte_chunk.h"
#include "platform/iparam.h"

using iplug::IParam;

TEST(IParam, SetRoundsToStepHalfAwayFromZeroClampsAndKeepsOldValueForNonFinite)
{
  IParam gain;
  gain.InitDouble("Gain", 0.0, -60.0, 60.0, 0.1, "dB");
  struct Case
  {
    double input;
    double expected;
  };
  // With step 0.1, 1.25 lies halfway between 1.2 and 1.3 and gives 1.3, and -0.05 gives -0.1
  // rather than 0, so ties go away from zero on both sides.
  const Case cases[] = {
    {1.25, 1.3},     {-1.25, -1.3},  {0.04, 0.0},   {59.96, 60.0},
    {75.0, 60.0},    {-1e300, -60.0}, {-0.05, -0.1},
  };
  for (const Case& c : cases)
  {
    gain.Set(c.input);
    EXPECT_NEAR(gain.Value(), c.expected, 1e-12) << c.input;
  }
  gain.Set(3.0);
  gain.Set(std::numeric_limits<double>::quiet_NaN());
  gain.Set(std::numeric_limits<double>::infinity());
  // Neither NaN nor infinity moves the value, and infinity is not clamped to 60.
  EXPECT_NEAR(gain.Value(), 3.0, 1e-12);
}

TEST(IParam, NormalisesLinearlyAndRoundTrips)
{
  IParam group;
  group.InitInt("Group ID", 1, 1, 8);
  EXPECT_DOUBLE_EQ(group.Value(), 1.0);
  EXPECT_DOUBLE_EQ(group.ToNormalized(8.0), 1.0);
  // 4.6 rounds to 5, and (5 - 1) / (8 - 1) = 4/7.
  EXPECT_DOUBLE_EQ(group.ToNormalized(4.6), 4.0 / 7.0);  // rounded to 5 first
  group.SetNormalized(3.0 / 7.0);
  EXPECT_EQ(group.Int(), 4);
  group.SetNormalized(2.0);
  EXPECT_EQ(group.Int(), 8);

  IParam bypass;
  bypass.InitBool("Bypass", false);
  EXPECT_EQ(bypass.NDisplayTexts(), 2);
  EXPECT_EQ(bypass.DisplayText(1), "on");
  bypass.SetNormalized(0.6);
  EXPECT_TRUE(bypass.Bool());
}

TEST(IByteChunk, ReadsBackWhatWasPutAndRefusesShortReads)
{
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{-7});
  chunk.Put(2.5);
  std::int32_t i = 0;
  double d = 0.0;
  EXPECT_EQ(chunk.Get(i, 0), 4);
  EXPECT_EQ(i, -7);
  // The int32 fills bytes 0 to 3 and the double fills bytes 4 to 11, so reading the double ends at
  // 12.
  EXPECT_EQ(chunk.Get(d, 4), 12);
  EXPECT_EQ(d, 2.5);
  // Reading from 5 would need bytes up to 13, but the chunk holds only 12.
  EXPECT_EQ(chunk.Get(d, 5), -1);
  EXPECT_EQ(chunk.Get(d, -1), -1);
  EXPECT_EQ(chunk.Get(i, 13), -1);
  EXPECT_EQ(chunk.GetData()[0], 0xF9);  // little-endian
}
