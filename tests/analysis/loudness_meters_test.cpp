/*
 * Unit tests for the auto-gain meters: the gain rule in the shared base, driven through a meter
 * with a scripted reading, and the integrated and momentary LUFS meters on real sines. They cover
 * how gain follows only a rising loudness, the 30 dB boost cap and the floor, and the reset on a
 * sample-rate change. They also cover supported channel counts and weights, buffer checks in
 * processBuffers, and destruction through the base pointer.
 */
#include "analysis/loudness_meters.h"
#include "test_signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
using test_signals::Channels;

// Reads a scripted loudness, so the gain rule can be driven reading by reading.
class ScriptedMeter : public AutoGainBase
{
public:
  // Returns whatever the test stores in mReading. The other overrides do nothing, so only the
  // base's gain logic runs.
  double getLoudness() override { return mReading; }
  void addFrames(const double* const*, int) override {}
  void init(int) override {}
  void reset() override {}

  double mReading = -100.0;
};

void configure(AutoGainBase& meter, int channels, int sampleRate)
{
  meter.mNumChannels = channels;
  meter.setSampleRate(sampleRate);
}

// Converts a linear gain to decibels, so a gain of 1 reads 0 dB.
double gainDB(double linear)
{
  return 20.0 * std::log10(linear);
}

struct GainRuleCase
{
  const char* name;
  std::vector<double> readings;
  double floor;
  double expectedGainDB;
  double expectedLastLoudness;
};

class GainRule : public testing::TestWithParam<GainRuleCase>
{
};

TEST_P(GainRule, FollowsTheLoudestReading)
{
  ScriptedMeter meter;
  meter.mFloor = GetParam().floor;
  meter.updateGain(-24.0);
  for (double reading : GetParam().readings)
  {
    meter.mReading = reading;
    meter.refreshGain();
    EXPECT_EQ(meter.mLoudness, reading);
  }
  EXPECT_NEAR(gainDB(meter.mGain), GetParam().expectedGainDB, 1e-9);
  EXPECT_EQ(meter.mLastLoudness, GetParam().expectedLastLoudness);
}

// The target is -24 in every case. A -30 reading gives +6 dB and -14 gives -10 dB, while -70 would
// need +46 but is capped at +30. A later lower or equal reading leaves gain and last loudness
// alone, and a reading under the -100 floor changes neither, leaving 0 dB. mLoudness follows every
// reading, even a rejected one.
INSTANTIATE_TEST_SUITE_P(
    Table, GainRule,
    testing::Values(GainRuleCase{"FirstReading", {-30.0}, -100.0, 6.0, -30.0},
                    GainRuleCase{"FallingLoudnessKeepsGain", {-30.0, -40.0}, -100.0, 6.0, -30.0},
                    GainRuleCase{"EqualReadingKeepsGain", {-30.0, -30.0}, -100.0, 6.0, -30.0},
                    GainRuleCase{"RisingLoudnessFollows", {-40.0, -30.0}, -100.0, 6.0, -30.0},
                    GainRuleCase{"LouderThanTargetCuts", {-14.0}, -100.0, -10.0, -14.0},
                    GainRuleCase{"BoostCappedAt30dB", {-70.0}, -100.0, 30.0, -70.0},
                    GainRuleCase{"BelowFloorIgnored", {-110.0}, -100.0, 0.0, -100.0}),
    [](const auto& info) { return info.param.name; });

// With nothing fed, the integrated meter reads its -70 floor, which is above mFloor. Gain would
// need 46 dB, so it takes the full 30 dB cap.
TEST(GainRule, EmptyIntegratedMeterBoostsByTheCap)
{
  AutoGainLUFSIntegrated meter;
  configure(meter, 2, 48000);
  meter.mFloor = -100.0;
  meter.updateGain(-24.0);
  EXPECT_EQ(meter.mLoudness, -70.0);
  EXPECT_EQ(meter.mLastLoudness, -70.0);
  EXPECT_NEAR(meter.mGain, std::pow(10.0, 30.0 / 20.0), 1e-9);
}

TEST(GainRule, SampleRateChangeStartsAfresh)
{
  AutoGainLUFSIntegrated meter;
  configure(meter, 2, 44100);
  const Channels audio = test_signals::sine(2, 1000.0, -10.0, 1.0, 44100);
  const auto pointers = test_signals::pointersTo(audio);
  meter.updateGain(-24.0);
  meter.processAndUpdate(pointers.data(), 44100);
  ASSERT_LT(meter.mGain, 1.0);

  // A new rate resets the gain to 1, the last loudness to -100 and the measurement, but keeps the
  // target set earlier.
  meter.setSampleRate(48000);
  EXPECT_EQ(meter.mGain, 1.0);
  EXPECT_EQ(meter.mLastLoudness, -100.0);
  EXPECT_EQ(meter.getLoudness(), -70.0) << "the measurement starts again";
  EXPECT_EQ(meter.mTarget, -24.0);
}

// Without any updateGain call the target already holds a number, so the gain is finite and equals
// the target plus 30 for a -30 reading.
TEST(GainRule, TargetHasADefinedStartingValue)
{
  ScriptedMeter meter;
  meter.mReading = -30.0;
  meter.refreshGain();
  EXPECT_TRUE(std::isfinite(meter.mGain));
  EXPECT_NEAR(gainDB(meter.mGain), meter.mTarget + 30.0, 1e-9);
}

class ChannelCount : public testing::TestWithParam<int>
{
};

// 1 to 7 channels are measured; any other count leaves the meter without a state.
TEST_P(ChannelCount, MetersOnlyOneToSevenChannels)
{
  const int channels = GetParam();
  const bool supported = channels >= 1 && channels <= 7;
  const Channels audio = test_signals::sine(channels, 1000.0, -20.0, 0.5, 48000);
  const auto pointers = test_signals::pointersTo(audio);

  AutoGainLUFSMomentary momentary;
  configure(momentary, channels, 48000);
  momentary.addFrames(pointers.data(), 24000);
  AutoGainLUFSIntegrated integrated;
  configure(integrated, channels, 48000);
  integrated.addFrames(pointers.data(), 24000);

  if (supported)
  {
    EXPECT_GT(momentary.getLoudness(), -40.0);
    EXPECT_GT(integrated.getLoudness(), -40.0);
  }
  else
  {
    // Unsupported counts read the empty values: -100 for momentary and -70 for integrated.
    EXPECT_EQ(momentary.getLoudness(), -100.0);
    EXPECT_EQ(integrated.getLoudness(), -70.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ChannelCount, testing::Values(0, 1, 2, 4, 6, 7, 8));

// One channel is measured as centre, so it reads what one of a stereo pair reads alone (3 dB
// under the pair); the surrounds of five channels (3 and 4) weigh 1.5 dB more than the front
// ones; channel 3 of six is unused.
TEST(ChannelMap, MonoIsCentreSurroundsWeighMoreAndSixChannelsSkipTheFourth)
{
  // Five seconds of a -23 dBFS sine go into one channel with the others silent. The -70 for
  // channel 3 of six is the integrated floor.
  const Channels sine = test_signals::sine(1, 1000.0, -23.0, 5.0, 48000);
  auto measure = [&](int channels, int silentExcept)
  {
    Channels audio(static_cast<std::size_t>(channels), std::vector<double>(sine[0].size(), 0.0));
    audio[static_cast<std::size_t>(silentExcept)] = sine[0];
    AutoGainLUFSIntegrated meter;
    configure(meter, channels, 48000);
    const auto pointers = test_signals::pointersTo(audio);
    meter.addFrames(pointers.data(), static_cast<int>(sine[0].size()));
    return meter.getLoudness();
  };
  EXPECT_NEAR(measure(1, 0), -26.0, 0.1);
  EXPECT_NEAR(measure(2, 0), -26.0, 0.1);
  EXPECT_NEAR(measure(5, 2), -26.0, 0.1);
  EXPECT_NEAR(measure(5, 3), -24.5, 0.1);
  EXPECT_NEAR(measure(5, 4), -24.5, 0.1);
  EXPECT_EQ(measure(6, 3), -70.0);
}

// Digital silence gives minus infinity from the momentary meter, unlike the integrated meter's -70
// floor.
TEST(MomentaryMeter, DigitalSilenceReadsMinusInfinity)
{
  AutoGainLUFSMomentary meter;
  configure(meter, 2, 48000);
  const Channels silence(2, std::vector<double>(48000, 0.0));
  const auto pointers = test_signals::pointersTo(silence);
  meter.addFrames(pointers.data(), 48000);
  EXPECT_EQ(meter.getLoudness(), -std::numeric_limits<double>::infinity());
}

struct BufferCase
{
  const char* name;
  std::vector<std::size_t> channelLengths;
  bool fed;
};

class ProcessBuffers : public testing::TestWithParam<BufferCase>
{
};

TEST_P(ProcessBuffers, FeedsOnlyCompleteChannelListsAndAlwaysReleases)
{
  AutoGainLUFSIntegrated meter;
  configure(meter, 2, 48000);
  meter.mFloor = -100.0;
  meter.updateGain(-24.0);
  Channels buffers;
  for (std::size_t length : GetParam().channelLengths)
  {
    auto sine = test_signals::sine(1, 1000.0, -20.0, 1.0, 48000)[0];
    sine.resize(length);
    buffers.push_back(std::move(sine));
  }
  meter.processBuffers(std::move(buffers));
  EXPECT_TRUE(buffers.empty());
  if (GetParam().fed)
    EXPECT_GT(meter.mLoudness, -40.0);
  else
    EXPECT_EQ(meter.mLoudness, -70.0);
}

// A list is fed only when it has both configured channels, the first is non-empty and the second
// is at least as long as the first. Otherwise loudness stays at -70. The moved-from vector ends
// empty in every case.
INSTANTIATE_TEST_SUITE_P(Table, ProcessBuffers,
                         testing::Values(BufferCase{"Complete", {48000, 48000}, true},
                                         BufferCase{"LongerSecondChannel", {24000, 48000}, true},
                                         BufferCase{"EmptyFirstChannel", {0, 48000}, false},
                                         BufferCase{"NoChannels", {}, false},
                                         BufferCase{"TooFewChannels", {48000}, false},
                                         BufferCase{"ShorterSecondChannel", {48000, 24000}, false}),
                         [](const auto& info) { return info.param.name; });

TEST(MeterLifetime, DestroyedThroughTheBase)
{
  static_assert(std::has_virtual_destructor_v<AutoGainBase>,
                "owners may destroy any meter through its base");
  std::unique_ptr<AutoGainBase> meter = std::make_unique<AutoGainLUFSMomentary>();
  configure(*meter, 2, 48000);
  // Resetting the pointer deletes the momentary meter through its base. The virtual destructor
  // checked above makes that reach the derived destructor.
  meter.reset();
  EXPECT_EQ(meter, nullptr) << "the sanitizer build proves the state is released";
}
} // namespace
