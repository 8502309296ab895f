/*
 * Checks the integrated and momentary meters against steady 1 kHz stereo sines at 48 kHz,
 * expecting each to read its level within 0.1. Audio is built from segments appended in order, so
 * gating can be tested with quiet passages around a loud one.
 */
#include "analysis/loudness_meters.h"
#include "test_signals.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using test_signals::Channels;

constexpr int kRate = 48000;

struct Segment
{
  double levelDBFS;
  double seconds;
};

struct ConformanceCase
{
  const char* name;
  std::vector<Segment> segments;
  double expectedLUFS;
};

double integratedLoudness(const Channels& audio)
{
  AutoGainLUFSIntegrated meter;
  meter.mNumChannels = static_cast<int>(audio.size());
  meter.setSampleRate(kRate);
  const auto pointers = test_signals::pointersTo(audio);
  meter.addFrames(pointers.data(), static_cast<int>(audio.front().size()));
  return meter.getLoudness();
}

class IntegratedConformance : public testing::TestWithParam<ConformanceCase>
{
};

TEST_P(IntegratedConformance, StereoSineReadsItsLevel)
{
  Channels audio(2);
  for (const Segment& segment : GetParam().segments)
    test_signals::appendSine(audio, 1000.0, segment.levelDBFS, segment.seconds, kRate);
  EXPECT_NEAR(integratedLoudness(audio), GetParam().expectedLUFS, 0.1);
}

// The -36 segments lie 13 dB under the -23 passage, so the relative gate drops them and the
// reading stays at -23.
INSTANTIATE_TEST_SUITE_P(
    Tech3341, IntegratedConformance,
    testing::Values(ConformanceCase{"Minus23", {{-23.0, 20.0}}, -23.0},
                    ConformanceCase{"Minus33", {{-33.0, 20.0}}, -33.0},
                    ConformanceCase{
                        "RelativeGate", {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0}),
    [](const auto& info) { return info.param.name; });

// Silence gives exactly -70, the integrated meter's floor, rather than the minus infinity the
// momentary meter reports.
TEST(IntegratedConformance, SilenceReadsTheFloor)
{
  const Channels silence(2, std::vector<double>(kRate * 5, 0.0));
  EXPECT_EQ(integratedLoudness(silence), -70.0);
}

TEST(MomentaryConformance, SteadySineReadsItsLevel)
{
  const Channels audio = test_signals::sine(2, 1000.0, -23.0, 1.0, kRate);
  AutoGainLUFSMomentary meter;
  meter.mNumChannels = 2;
  meter.setSampleRate(kRate);
  const auto pointers = test_signals::pointersTo(audio);
  meter.addFrames(pointers.data(), kRate);
  EXPECT_NEAR(meter.getLoudness(), -23.0, 0.1);
}
} // namespace
