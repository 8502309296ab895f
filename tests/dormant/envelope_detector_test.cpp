#include "dormant/envelope_detector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

double FromDB(double dB)
{
  return std::pow(10.0, dB / 20.0);
}

// A mono detector whose level detector follows its input at once.
EnvelopeDetector InstantDetector()
{
  EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
  detector.setSampleRate(kRate);
  detector.setChannelCount(1);
  detector.setAttackMs(1e-6);
  detector.setReleaseMs(1e-6);
  return detector;
}

// The gain in dB that a steady level receives once the detector has settled.
double SteadyGainDB(EnvelopeDetector& detector, double levelDB)
{
  std::vector<double> block(64, FromDB(levelDB));
  double* channels[] = {block.data()};
  detector.process(channels, 64);
  return 20.0 * std::log10(block.back() / FromDB(levelDB));
}

} // namespace

TEST(EnvelopeDetector, StaticCurve)
{
  struct Case
  {
    const char* name;
    double ratio;
    double kneeDB;
    double makeupDB;
    bool autoMakeup;
    std::vector<std::pair<double, double>> levelToGainDB;
  };
  // Threshold -12 dB; the slope is (ratio - 1) / 19.
  const Case cases[] = {
      {"ratio 1", 1.0, 0.0, 0.0, false, {{-24, 0}, {-6, 0}, {0, 0}}},
      {"ratio 4",
       4.0,
       0.0,
       0.0,
       false,
       {{-24, 0}, {-12, 0}, {-6, -6.0 * 3 / 19}, {0, -12.0 * 3 / 19}}},
      {"ratio 20 holds the threshold",
       20.0,
       0.0,
       0.0,
       false,
       {{-24, 0}, {-12, 0}, {-6, -6}, {0, -12}}},
      {"6 dB knee",
       20.0,
       6.0,
       0.0,
       false,
       {{-16, 0}, {-15, 0}, {-14, -1.0 / 12}, {-12, -0.75}, {-9, -3}, {0, -12}}},
      {"fixed make-up", 20.0, 0.0, 3.0, false, {{-24, 3}, {0, -9}}},
      {"automatic make-up", 20.0, 0.0, 0.0, true, {{-24, 0}, {-6, 0}, {-3, -6}, {0, -12}}},
  };
  for (const Case& c : cases)
  {
    for (const auto& [level, gain] : c.levelToGainDB)
    {
      EnvelopeDetector detector = InstantDetector();
      detector.setThresholdDb(-12.0);
      detector.setRatio(c.ratio);
      detector.setKneeDb(c.kneeDB);
      detector.setMakeupDb(c.makeupDB);
      detector.setAutoMakeup(c.autoMakeup);
      EXPECT_NEAR(SteadyGainDB(detector, level), gain, 1e-9) << c.name << " at " << level;
    }
  }
}

TEST(EnvelopeDetector, DefaultsPassTheBlockUnchanged)
{
  EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
  detector.setChannelCount(2);
  std::vector<double> left(256, 0.9);
  std::vector<double> right(256, -0.7);
  double* channels[] = {left.data(), right.data()};
  detector.process(channels, 256);
  EXPECT_EQ(left, std::vector<double>(256, 0.9));
  EXPECT_EQ(right, std::vector<double>(256, -0.7));
  EXPECT_EQ(detector.getMinGain(), 1.0);
  EXPECT_DOUBLE_EQ(detector.getHistory()[0], 0.1); // the mono key
}

TEST(EnvelopeDetector, SilenceUsesTheLowRatioAttack)
{
  // A level below the power trackers' floor counts as silence: the adaptive attack is the
  // low-ratio attack (0.1 ms), far quicker than the fixed 100 ms.
  auto peakAfterOneBlock = [](bool adaptive)
  {
    EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAdaptiveAttack(adaptive);
    std::vector<double> block(480, 0.02);
    double* channels[] = {block.data()};
    detector.process(channels, 480);
    return detector.getBlockPeak();
  };
  EXPECT_NEAR(peakAfterOneBlock(true), 0.02, 1e-6);
  EXPECT_NEAR(peakAfterOneBlock(false), 0.02 * (1 - std::exp(-480 / (kRate * 0.1))), 1e-9);
}

TEST(EnvelopeDetector, AdaptiveReleaseAboveTenTimesTheAttackIsCut)
{
  for (bool adaptive : {true, false})
  {
    EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAttackMs(1.0);
    detector.setReleaseMs(500.0);
    detector.setAdaptiveRelease(adaptive);
    std::vector<double> charge(960, 0.02); // silence to the power trackers
    std::vector<double> fall(481, 0.0);
    double* charging[] = {charge.data()};
    double* falling[] = {fall.data()};
    detector.process(charging, 960);
    const double charged = detector.getBlockPeak();
    detector.process(falling, 480);
    detector.process(falling, 1);
    // Adaptive: the silent release of 500 ms is more than 10 x 1 ms, so it falls at 50 ms.
    const double releaseMs = adaptive ? 50.0 : 500.0;
    EXPECT_NEAR(detector.getBlockPeak(), charged * std::exp(-481 / (kRate * 0.001 * releaseMs)),
                1e-9)
        << adaptive;
  }
}

TEST(EnvelopeDetector, LoudProgrammeShortensTheAdaptiveAttack)
{
  auto peak = [](bool adaptive)
  {
    EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAdaptiveAttack(adaptive);
    std::vector<double> block(128, 0.5);
    double* channels[] = {block.data()};
    detector.process(channels, 128);
    return detector.getBlockPeak();
  };
  EXPECT_GT(peak(true), 2.0 * peak(false));
}

TEST(EnvelopeDetector, SideChainKeysTheGainAndFallsBackToTheInput)
{
  auto outputWith = [](bool sidechainOn, bool pointer)
  {
    EnvelopeDetector detector = InstantDetector();
    detector.setThresholdDb(-20.0);
    detector.setRatio(20.0);
    std::vector<double> key(64, 0.0); // a silent side-chain
    double* keyChannels[] = {key.data()};
    detector.setSidechain(sidechainOn);
    detector.setSidechainChannels(pointer ? keyChannels : nullptr);
    std::vector<double> block(64, 0.5);
    double* channels[] = {block.data()};
    detector.process(channels, 64);
    return block.back();
  };
  EXPECT_DOUBLE_EQ(outputWith(true, true), 0.5); // keyed by silence: untouched
  EXPECT_DOUBLE_EQ(outputWith(true, false), outputWith(false, false));
  EXPECT_NEAR(outputWith(false, false), FromDB(-20.0), 1e-12);
  EXPECT_TRUE(
      []
      {
        EnvelopeDetector d(1, 1, 1, 1);
        d.setSidechain(true);
        return d.isSidechain();
      }());
}

TEST(EnvelopeDetector, BlocksTheHistoryOrChannelCountCannotHold)
{
  EnvelopeDetector untouched(0.1, 50.0, 500.0, 2000.0); // channel count never set
  untouched.setMakeupDb(6.0);
  std::vector<double> block(32, 0.5);
  double* channels[] = {block.data()};
  untouched.process(channels, 32);
  EXPECT_EQ(block, std::vector<double>(32, 0.5));

  EnvelopeDetector shortHistory = InstantDetector();
  shortHistory.setMakeupDb(6.0);
  shortHistory.setHistoryLength(4);
  untouched.process(channels, 32);
  shortHistory.process(channels, 32);
  EXPECT_NEAR(block.back(), 0.5 * FromDB(6.0), 1e-12); // every frame compressed
  EXPECT_EQ(shortHistory.getHistory().size(), 4u);

  shortHistory.setHistoryLength(-3);
  EXPECT_TRUE(shortHistory.getHistory().empty());
  shortHistory.process(channels, 32);
  EXPECT_NEAR(block.back(), 0.5 * FromDB(12.0), 1e-12);
}

TEST(EnvelopeDetector, AutomaticThresholdWaitsForSignal)
{
  EnvelopeDetector detector = InstantDetector();
  detector.setAutoThreshold(true);
  detector.setRatio(20.0);
  std::vector<double> silence(64, 0.0);
  double* quiet[] = {silence.data()};
  detector.process(quiet, 64); // no power yet: the threshold stays at its start
  std::vector<double> loud(64, 0.5);
  double* channels[] = {loud.data()};
  detector.process(channels, 64);
  EXPECT_TRUE(std::isfinite(loud.back()));
  EXPECT_LT(loud.back(), 0.5);
}
