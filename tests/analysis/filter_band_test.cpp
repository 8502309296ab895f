/*
 * Checks FilterBand against the cookbook biquads and fixes its behaviour around settings, channels
 * and types. coefficientsOf recovers a band's five coefficients from its impulse response, so the
 * Design cases compare a configured band with the independently written formulas and with their
 * gain at f0. The other tests run seeded white noise through bands and compare outputs exactly.
 * The comparison is usually against a second band configured differently or fed in one piece.
 * ConfiguredBand and filtered keep those comparisons short, and filtered sets one channel on each
 * call.
 */
#include "analysis/filter_band.h"
#include "cookbook_response.h"
#include "test_signals.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace
{
using cookbook_response::cookbook;
using cookbook_response::kPi;
using cookbook_response::magnitudeAt;

// Impulse response of a band: its coefficients follow from the first three outputs.
RBJ::Coefficients coefficientsOf(FilterBand& band)
{
  std::vector<double> impulse(5, 0.0);
  impulse[0] = 1.0;
  double* channels[] = {impulse.data()};
  band.setChannels(1);
  band.process(channels, 5);
  // The impulse is filtered in place, so impulse[n] now holds the response h[n].
  const double h0 = impulse[0], h1 = impulse[1], h2 = impulse[2], h3 = impulse[3], h4 = impulse[4];
  // h3 = -a1 h2 - a2 h1 and h4 = -a1 h3 - a2 h2 give the feedback terms.
  const double det = h2 * h2 - h1 * h3;
  // Cramer's rule on the two equations above; det must not be zero.
  const double a1 = -(h3 * h2 - h4 * h1) / det;
  const double a2 = -(h4 * h2 - h3 * h3) / det;
  // With a1 and a2 known, b0 = h0, b1 = h1 + a1 h0 and b2 = h2 + a1 h1 + a2 h0 follow from the
  // first three outputs.
  return {h0, h1 + a1 * h0, h2 + a1 * h1 + a2 * h0, a1, a2};
}

// A band set through its public setters in this order and enabled, so two bands built alike differ
// only in what a test changes afterwards.
struct ConfiguredBand : FilterBand
{
  ConfiguredBand(int type, int rate, int frequency, double q, double gainDB)
  {
    setSampleRate(rate);
    setType(type);
    setFrequency(frequency);
    setQ(q);
    setGain(gainDB);
    setEnabled(true);
  }
};

struct DesignCase
{
  const char* name;
  int type;
  double q;
  double gainDB;
  double expectedGainAtF0; // linear
};

class Design : public testing::TestWithParam<DesignCase>
{
};

TEST_P(Design, MatchesTheCookbookAndItsResponseAtF0)
{
  const DesignCase& c = GetParam();
  ConfiguredBand band(c.type, 48000, 1000, c.q, c.gainDB);
  const RBJ::Coefficients got = coefficientsOf(band);
  const RBJ::Coefficients want = cookbook(c.type, 48000, 1000, c.q, c.gainDB);
  EXPECT_NEAR(got.b0, want.b0, 1e-9);
  EXPECT_NEAR(got.b1, want.b1, 1e-9);
  EXPECT_NEAR(got.b2, want.b2, 1e-9);
  EXPECT_NEAR(got.a1, want.a1, 1e-9);
  EXPECT_NEAR(got.a2, want.a2, 1e-9);
  // This checks the reference itself. The low and high pass give Q at f0 (0.7), the band pass
  // peaks at Q (0.5), and a shelf gives half its gain in dB.
  EXPECT_NEAR(magnitudeAt(want, 1000.0, 48000.0), c.expectedGainAtF0, 1e-9);
}

// kSixDB is 6 dB as an amplitude, about 1.995. kThreeDB is half that in dB, about 1.413, the gain
// a 6 dB shelf shows at f0.
const double kSixDB = std::pow(10.0, 6.0 / 20.0);
const double kThreeDB = std::pow(10.0, 6.0 / 40.0);

// A shelf's gain at f0 does not depend on Q, so the Q 40 case still expects kThreeDB while its
// coefficients show the clamp.
INSTANTIATE_TEST_SUITE_P(
    EveryType, Design,
    testing::Values(DesignCase{"LowPass", kLowPass, 0.7, 0.0, 0.7},
                    DesignCase{"HighPass", kHighPass, 0.7, 0.0, 0.7},
                    DesignCase{"BandPassPeakIsQ", kBandPass, 0.5, 0.0, 0.5},
                    DesignCase{"PeakingEQ", kPeakingEQ, 0.5, 6.0, kSixDB},
                    DesignCase{"LowShelfHalfGainAtF0", kLowShelf, 0.7, 6.0, kThreeDB},
                    DesignCase{"HighShelfHalfGainAtF0", kHighShelf, 0.7, 6.0, kThreeDB},
                    DesignCase{"ShelfQClampedToTen", kLowShelf, 40.0, 6.0, kThreeDB}),
    [](const auto& info) { return info.param.name; });

class UnityBand : public testing::TestWithParam<int>
{
};

// A band at 0 dB is exactly transparent, whatever its frequency and Q.
TEST_P(UnityBand, PassesAudioBitForBit)
{
  FilterBand band;
  band.setEnabled(true);
  // The -1 case leaves type, frequency and Q as a new band has them.
  if (GetParam() >= 0)
  {
    band.setType(GetParam());
    band.setFrequency(3000);
    band.setQ(0.5);
  }
  auto input = test_signals::whiteNoise(4096, 1.0, 7);
  auto output = input;
  band.setChannels(1);
  std::size_t start = 0;
  // Blocks of 4000, 1 and 95 frames add up to the 4096 samples, covering a large block, a single
  // frame and the remainder.
  for (int blockSize : {4000, 1, 95})
  {
    double* channels[] = {output.data() + start};
    band.process(channels, blockSize);
    start += static_cast<std::size_t>(blockSize);
  }
  // The outputs must be equal exactly, so a 0 dB band may not add even rounding error.
  EXPECT_EQ(output, input);
}

INSTANTIATE_TEST_SUITE_P(NewAndZeroDB, UnityBand,
                         testing::Values(-1, kPeakingEQ, kLowShelf, kHighShelf));

// The samples are taken by value, and the filtered copy is returned, so a caller's input stays as
// it was.
std::vector<double> filtered(FilterBand& band, std::vector<double> samples)
{
  double* channels[] = {samples.data()};
  band.setChannels(1);
  band.process(channels, static_cast<int>(samples.size()));
  return samples;
}

TEST(FilterBandSettings, ChangesOfAThousandthOrLessAreIgnored)
{
  const auto noise = test_signals::whiteNoise(512, 1.0, 3);
  ConfiguredBand reference(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  const auto expected = filtered(reference, noise);

  ConfiguredBand nudged(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  // Changes of 0.0009 to gain and Q and a NaN gain must all leave the design alone.
  nudged.setGain(6.0009);
  nudged.setQ(0.7009);
  nudged.setGain(std::nan(""));
  EXPECT_EQ(filtered(nudged, noise), expected);

  ConfiguredBand gainMoved(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  // 0.0011 is beyond a thousandth, so the design and the output must change.
  gainMoved.setGain(6.0011);
  EXPECT_NE(filtered(gainMoved, noise), expected);

  ConfiguredBand qMoved(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  qMoved.setQ(0.7011);
  EXPECT_NE(filtered(qMoved, noise), expected);
}

TEST(FilterBandSettings, DesignAtOrAboveNyquistStaysFinite)
{
  for (int type : {kLowPass, kHighPass, kBandPass, kPeakingEQ, kLowShelf, kHighShelf})
  {
    for (int frequency : {4000, 6400})
    {
      // A design at 4000 Hz (Nyquist at 8 kHz) or 6400 Hz must stay finite and match a design at
      // 3920 Hz, 0.49 times the rate.
      ConfiguredBand band(type, 8000, frequency, 0.7, 6.0);
      ConfiguredBand clamped(type, 8000, 3920, 0.7, 6.0);
      const auto noise = test_signals::whiteNoise(8000, 1.0, 11);
      const auto output = filtered(band, noise);
      for (double sample : output)
        ASSERT_TRUE(std::isfinite(sample)) << "type " << type << " at " << frequency;
      EXPECT_EQ(output, filtered(clamped, noise)) << "designed at 0.49 x the rate";
    }
  }
}

TEST(FilterBandSettings, NonPositiveRateKeepsTheCoefficients)
{
  const auto noise = test_signals::whiteNoise(512, 1.0, 5);
  ConfiguredBand reference(kHighPass, 48000, 1000, 0.7, 0.0);
  // After a rate of zero or below, the band keeps its 1000 Hz coefficients even when the frequency
  // moves to 2000 Hz.
  for (int rate : {0, -44100})
  {
    ConfiguredBand band(kHighPass, 48000, 1000, 0.7, 0.0);
    band.setSampleRate(rate);
    band.setFrequency(2000);
    ConfiguredBand fresh(kHighPass, 48000, 1000, 0.7, 0.0);
    EXPECT_EQ(filtered(band, noise), filtered(fresh, noise));
  }
}

TEST(FilterBandChannels, AtMostTwoAndNoneWhenNegative)
{
  // Filters three copies of the same noise with the given channel setting and returns them.
  auto run = [](int channelSetting)
  {
    ConfiguredBand band(kLowPass, 48000, 1000, 0.7, 0.0);
    band.setChannels(channelSetting);
    std::vector<std::vector<double>> audio(3, test_signals::whiteNoise(256, 1.0, 9));
    double* channels[] = {audio[0].data(), audio[1].data(), audio[2].data()};
    band.process(channels, 256);
    return audio;
  };
  const auto original = test_signals::whiteNoise(256, 1.0, 9);
  // Five channels are capped at two, so the first two come out identical and the third is
  // unchanged; a negative count filters none.
  const auto five = run(5);
  EXPECT_NE(five[0], original);
  EXPECT_EQ(five[1], five[0]);
  EXPECT_EQ(five[2], original) << "a third channel is never filtered";
  for (const auto& channel : run(-1))
    EXPECT_EQ(channel, original);
}

// Each channel keeps its own history from block to block: a stereo band fed in uneven blocks
// gives each channel exactly what a band gives that channel alone, in one piece.
TEST(FilterBandChannels, EachChannelKeepsItsHistoryAcrossBlocks)
{
  constexpr std::size_t kFrames = 1000;
  const std::vector<double> inputs[] = {test_signals::whiteNoise(kFrames, 1.0, 29),
                                        test_signals::whiteNoise(kFrames, 1.0, 31)};
  std::vector<double> left = inputs[0], right = inputs[1];
  ConfiguredBand stereo(kBandPass, 48000, 1000, 0.5, 0.0);
  // Blocks of 300, 300, 300 and 100 frames, so each channel's state crosses three block
  // boundaries.
  for (std::size_t start = 0; start < kFrames; start += 300)
  {
    double* channels[] = {left.data() + start, right.data() + start};
    stereo.process(channels, static_cast<int>(std::min<std::size_t>(300, kFrames - start)));
  }
  const std::vector<double>* outputs[] = {&left, &right};
  for (int c = 0; c < 2; ++c)
  {
    ConfiguredBand alone(kBandPass, 48000, 1000, 0.5, 0.0);
    EXPECT_EQ(filtered(alone, inputs[c]), *outputs[c]) << "channel " << c;
  }
}

TEST(FilterBandTypes, UnnamedTypesAndDisabledBandsLeaveSamplesUntouched)
{
  const auto noise = test_signals::whiteNoise(256, 1.0, 13);
  // For these type values, which name no filter, the band passes audio unchanged.
  for (int type : {3, 7, 12, -2})
  {
    ConfiguredBand band(type, 48000, 1000, 0.7, 6.0);
    EXPECT_EQ(filtered(band, noise), noise) << "type " << type;
  }
  ConfiguredBand disabled(kLowPass, 48000, 1000, 0.7, 0.0);
  disabled.setEnabled(false);
  // Even after markDirty, a disabled band must pass audio unchanged.
  disabled.markDirty();
  EXPECT_EQ(filtered(disabled, noise), noise);
}

// Each type keeps its own history: switching away and back resumes the earlier state.
TEST(FilterBandTypes, SwitchingTypeKeepsEachTypesHistory)
{
  const auto first = test_signals::whiteNoise(300, 1.0, 17);
  const auto second = test_signals::whiteNoise(300, 1.0, 19);
  // The reference runs both noise blocks through one peaking band in sequence.
  ConfiguredBand continuous(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  filtered(continuous, first);
  const auto expected = filtered(continuous, second);

  ConfiguredBand switched(kPeakingEQ, 48000, 1000, 0.7, 6.0);
  filtered(switched, first);
  // A low-shelf pass on other noise in between must not disturb the peaking history, so the second
  // block matches the reference.
  switched.setType(kLowShelf);
  filtered(switched, test_signals::whiteNoise(300, 1.0, 23));
  switched.setType(kPeakingEQ);
  EXPECT_EQ(filtered(switched, second), expected);
}
} // namespace
