#include "dormant/envelope_detector.h"

#include <algorithm>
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

namespace
{

// The adaptive times of these tests, in ms: attack 0.1 at a power ratio of 0, 50 at 1.
constexpr double kLowAttack = 0.1;
constexpr double kHighAttack = 50.0;

// A steady key of amplitude a starting from silence: after n frames the average power tracker
// holds a^2 (1 - 0.99^n) while the peak tracker holds a^2, so their ratio is 1 - 0.99^n.
double PowerRatioAfter(int frames)
{
  return 1.0 - std::pow(0.99, frames);
}

double AdaptiveAttackAfter(int frames)
{
  return kLowAttack + (kHighAttack - kLowAttack) * PowerRatioAfter(frames);
}

// A one-pole follower at level `from` after n frames of a steady `to` with a time in ms.
double Follow(double from, double to, int frames, double ms)
{
  return to + (from - to) * std::exp(-frames / (kRate * 0.001 * ms));
}

// Runs n frames of a steady value through the detector (mono unless a side-chain is set).
void Steady(EnvelopeDetector& detector, double value, int frames)
{
  std::vector<double> block(static_cast<std::size_t>(frames), value);
  double* channels[] = {block.data()};
  detector.process(channels, frames);
}

} // namespace

TEST(EnvelopeDetector, AdaptiveAttackFollowsTheKeysPowerRatio)
{
  // One block of a steady 0.5 key: the level detector rises with the attack worked out from the
  // power ratio at the end of the block.
  for (bool sidechain : {false, true})
  {
    EnvelopeDetector detector(kLowAttack, kHighAttack, 500.0, 2000.0);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAdaptiveAttack(true);
    // With the side-chain as key the input is too quiet for the power trackers.
    std::vector<double> key(128, 0.5);
    double* keyChannels[] = {key.data()};
    detector.setSidechain(sidechain);
    detector.setSidechainChannels(keyChannels);
    Steady(detector, sidechain ? 0.01 : 0.5, 128);
    EXPECT_NEAR(detector.getBlockPeak(), Follow(0.0, 0.5, 128, AdaptiveAttackAfter(128)), 1e-12)
        << sidechain;
  }
}

TEST(EnvelopeDetector, AttackHysteresisTightensWithEveryBlock)
{
  // After 128 frames of 0.5 the attack in use is A(128). A second stretch of m frames gives
  // A(128 + m): kept while |1 - A(128) / A(128 + m)| times the sensitivity is at most 0.1, and
  // the sensitivity shrinks by 0.99 for every block that keeps it, empty blocks included.
  struct Case
  {
    const char* name;
    int emptyBlocks;
    int frames;
    bool kept;
  };
  const Case cases[] = {
      {"a change of 3 % is kept", 0, 8, true},
      {"a change of 25 % is taken", 0, 200, false},
      {"after 80 kept blocks 25 % is still taken", 80, 200, false},
      {"after 100 kept blocks 25 % is kept", 100, 200, true},
  };
  for (const Case& c : cases)
  {
    EnvelopeDetector detector(kLowAttack, kHighAttack, 500.0, 2000.0);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAdaptiveAttack(true);
    Steady(detector, 0.5, 128);
    const double level = Follow(0.0, 0.5, 128, AdaptiveAttackAfter(128));
    for (int i = 0; i < c.emptyBlocks; ++i)
      Steady(detector, 0.5, 0);
    Steady(detector, 0.5, c.frames);
    const double attack = AdaptiveAttackAfter(c.kept ? 128 : 128 + c.frames);
    EXPECT_NEAR(detector.getBlockPeak(), Follow(level, 0.5, c.frames, attack), 1e-12) << c.name;
  }
}

TEST(EnvelopeDetector, AdaptiveReleaseFollowsThePowerRatioLessTheAttack)
{
  // 128 frames of 0.5, then one frame of silence (which leaves the power trackers alone): the
  // level falls with the release max(computed release - computed attack, low-ratio release),
  // cut to a tenth when above 10 times the attack.
  struct Case
  {
    const char* name;
    double lowRelease;
    double highRelease;
  };
  const Case cases[] = {
      {"less the attack", 100.0, 300.0},
      {"at least the low-ratio release", 100.0, 120.0},
      {"cut to a tenth", 500.0, 2000.0},
  };
  for (const Case& c : cases)
  {
    EnvelopeDetector detector(kLowAttack, kHighAttack, c.lowRelease, c.highRelease);
    detector.setSampleRate(kRate);
    detector.setChannelCount(1);
    detector.setAdaptiveAttack(true);
    detector.setAdaptiveRelease(true);
    Steady(detector, 0.5, 128);
    const double attack = AdaptiveAttackAfter(128);
    const double level = Follow(0.0, 0.5, 128, attack);
    const double computed = c.lowRelease + (c.highRelease - c.lowRelease) * PowerRatioAfter(128);
    double release = std::max(computed - attack, c.lowRelease);
    if (release > 10.0 * attack)
      release *= 0.1;
    Steady(detector, 0.0, 1);
    EXPECT_NEAR(detector.getBlockPeak(), Follow(level, 0.0, 1, release), 1e-12) << c.name;
  }
}

TEST(EnvelopeDetector, AutomaticThresholdIsTheLowestTenthOfThePowerRatio)
{
  // Ratio 20 holds a steady level at the threshold, here ln(0.1 x the lowest power ratio seen):
  // the ratio after a first block of 0.5, although it has grown since. It grows after a quieter
  // second block too, as the peak tracker falls toward the quieter power along with the average.
  for (double second : {0.5, 0.2})
  {
    EnvelopeDetector detector = InstantDetector();
    detector.setAutoThreshold(true);
    detector.setRatio(20.0);
    const double threshold = 0.1 * PowerRatioAfter(128);
    const double levels[] = {0.5, second};
    for (int block = 0; block < 2; ++block)
    {
      std::vector<double> samples(128, levels[block]);
      double* channels[] = {samples.data()};
      detector.process(channels, 128);
      EXPECT_NEAR(samples.back(), threshold, 1e-12) << "second block " << second << ", " << block;
    }
  }
}

TEST(EnvelopeDetector, FullRatioKneeFollowsTheGainState)
{
  // Full ratio: slope 1 and a knee of -(gain state + T / 2), the gain state starting at 0 and
  // then |d - T / 2| of the sample before. A steady level 0.1 (in log) above T = -12 dB first
  // lies inside the knee of -T / 2, then above the narrower knee that follows.
  EnvelopeDetector detector = InstantDetector();
  detector.setThresholdDb(-12.0);
  detector.setFullRatio(true);
  const double T = -12.0 * 0.05 * std::log(10.0);
  const double h = T * 0.5;
  const double overshoot = 0.1;
  std::vector<double> samples(4, std::exp(T + overshoot));
  const std::vector<double> in = samples;
  double* channels[] = {samples.data()};
  detector.process(channels, 4);
  double state = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i)
  {
    const double knee = std::max(0.0, -(state + h));
    const double y = overshoot >= knee / 2
                         ? overshoot
                         : (knee / 2 + overshoot) * (knee / 2 + overshoot) * 0.5 / knee;
    state = std::fabs(-y - h);
    EXPECT_NEAR(samples[i], in[i] * std::exp(-y), 1e-12) << i;
  }
}

TEST(EnvelopeDetector, EveryBlockStartsItsMinimumGainAndPeakAfresh)
{
  // A compressing block, then a block that does not compress (or has no frames at all).
  for (int frames : {0, 64})
  {
    EnvelopeDetector detector = InstantDetector();
    detector.setThresholdDb(-20.0);
    detector.setRatio(20.0);
    Steady(detector, 0.9, 64);
    ASSERT_LT(detector.getMinGain(), 0.2);
    ASSERT_GT(detector.getBlockPeak(), 0.8);
    Steady(detector, 0.0, frames);
    EXPECT_EQ(detector.getMinGain(), 1.0) << frames;
    EXPECT_EQ(detector.getBlockPeak(), 0.0) << frames;
  }
}
