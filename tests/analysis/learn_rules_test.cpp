/*
 * Tests the small rule helpers used by learning: reference band choice, the band where correction
 * starts, the correction window, the correction clamp and the transform size for each sample rate.
 * Each test gives exact expected outputs at and around the boundaries.
 */
#include "analysis/learn_rules.h"

#include <gtest/gtest.h>

namespace
{
using namespace learn_rules;
using Bands = std::array<double, kNumBands>;

struct ReferenceCase
{
  const char* name;
  Bands flat;
  double highPassHz;
  int expected;
};

class ReferenceBand : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ReferenceBand, IsTheLoudestEligibleBand)
{
  EXPECT_EQ(ChooseReferenceBand(GetParam().flat, GetParam().highPassHz), GetParam().expected);
}

// A high-pass of -1 leaves every band eligible, and ties go to the lower band. A corner of 400
// excludes bands 0 and 1, so band 2 wins; 6400 excludes all six, giving -1.
INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceBand,
    testing::Values(ReferenceCase{"Loudest", {-40, -30, -35, -50, -60, -70}, -1, 1},
                    ReferenceCase{"TieTakesLowerBand", {-40, -30, -35, -30, -60, -70}, -1, 1},
                    ReferenceCase{"AllEqualTakesBandZero", {-70, -70, -70, -70, -70, -70}, -1, 0},
                    ReferenceCase{"OnlyAboveTheCorner", {-20, -30, -35, -40, -60, -70}, 400, 2},
                    ReferenceCase{
                        "CornerAtTopBandLeavesNone", {-20, -30, -35, -40, -60, -70}, 6400, -1}),
    [](const auto& info) { return info.param.name; });

TEST(CorrectionStartBand, NearestBandAndLowerOnATie)
{
  // 300 Hz ties between bands 0 and 1 and takes band 0; 301 already takes band 1.
  const std::pair<double, int> cases[] = {{0.0, 0},    {300.0, 0},  {301.0, 1},
                                          {1200.0, 2}, {4800.0, 4}, {20000.0, 5}};
  for (const auto& [dominantHz, band] : cases)
    EXPECT_EQ(CorrectionStartBand(dominantHz), band) << dominantHz << " Hz";
}

TEST(CorrectionWindow, TenDecibelsBelowTheReferenceIsStillCorrected)
{
  EXPECT_TRUE(IsWithinCorrectionWindow(-30.0, -20.0));
  EXPECT_FALSE(IsWithinCorrectionWindow(-30.0001, -20.0));
  EXPECT_TRUE(IsWithinCorrectionWindow(-15.0, -20.0));
}

TEST(CorrectionLimit, ClampsBothWays)
{
  const struct
  {
    double correction, limit, expected;
  } cases[] = {{-27.0 + 70.0, 12.0, 12.0},
               {-20.0, 12.0, -12.0},
               {5.0, 12.0, 5.0},
               {5.0, 0.0, 0.0},
               {-5.0, 0.0, 0.0}};
  for (const auto& c : cases)
    EXPECT_EQ(LimitCorrection(c.correction, c.limit), c.expected) << c.correction;
}

TEST(SpectrumFftSize, ByRate)
{
  // The size doubles past 48 kHz and again past 96 kHz; each upper bound is inclusive.
  const std::pair<int, int> cases[] = {{8000, 4096},  {44100, 4096},  {48000, 4096},  {48001, 8192},
                                       {96000, 8192}, {96001, 16384}, {192000, 16384}};
  for (const auto& [rate, size] : cases)
    EXPECT_EQ(SpectrumFftSize(rate), size) << rate << " Hz";
}
} // namespace
