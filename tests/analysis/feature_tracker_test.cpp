#include "analysis/feature_tracker.h"
#include "synthetic_tracks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
SourceFeatures Measure(const std::vector<double>& mono, int rate, int blockFrames = 256)
{
  FeatureTracker tracker;
  tracker.reset(rate);
  for (size_t start = 0; start < mono.size(); start += static_cast<size_t>(blockFrames))
  {
    const double* channels[] = {mono.data() + start};
    const int frames =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(blockFrames), mono.size() - start));
    tracker.processBlock(channels, 1, frames, true);
  }
  return tracker.finish();
}

// A burst of a 60 Hz tone decaying with time constant tau, every `period` seconds.
std::vector<double> DecayingBursts(int count, double period, double tau, int rate)
{
  std::vector<double> x(static_cast<size_t>(count * period * rate), 0.0);
  for (int k = 0; k < count; ++k)
    for (size_t i = 0; i < static_cast<size_t>(period * rate); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      x[static_cast<size_t>(k * period * rate) + i] =
          0.8 * std::exp(-t / tau) * std::cos(synthetic::kTwoPi * 60.0 * t);
    }
  return x;
}
} // namespace

TEST(FeatureTracker, DecayingBurstsGiveOneOnsetEventAndTailEach)
{
  const int rate = 48000;
  const double tau = 0.03;
  const SourceFeatures f = Measure(DecayingBursts(12, 0.5, tau, rate), rate);
  EXPECT_EQ(f.onsetCount, 12);
  EXPECT_EQ(f.tailEventCount, 12);
  EXPECT_NEAR(f.durationSeconds, 6.0, 0.01);
  EXPECT_NEAR(f.onsetRate, 2.0, 0.01);
  // An event ends with the first hop below a quarter of its onset hop's level: hop 5, as
  // tau · ln 4 is 4.2 hops; hops 0 to 5 make 60 ms. Counting a closed event again at the next
  // onset would halve the mean.
  EXPECT_DOUBLE_EQ(f.meanEventDurationMs, 60.0);
  EXPECT_GT(f.onsetLowFraction, 0.5);
  EXPECT_LT(f.onsetHighFraction, 0.1);
  EXPECT_GT(f.lowTailRetention, 0.0);
  EXPECT_LT(f.lowTailRetention, 1.0);
}

TEST(FeatureTracker, SteadyToneGivesOneOnsetAndOneEvent)
{
  const int rate = 44100;
  std::vector<double> tone(static_cast<size_t>(rate * 2), 0.0);
  for (size_t i = 0; i < static_cast<size_t>(rate); ++i)
    tone[i] = 0.5 * std::sin(synthetic::kTwoPi * 440.0 * static_cast<double>(i) / rate);
  const SourceFeatures f = Measure(tone, rate);
  EXPECT_EQ(f.onsetCount, 1);
  // The tone's one event closes when it stops after 1 s (100 hops of 441 samples).
  EXPECT_NEAR(f.meanEventDurationMs, 1000.0, 10.0);
  EXPECT_NEAR(f.activeFraction, 0.5, 0.01);
  EXPECT_NEAR(f.meanCrest, std::sqrt(2.0), 0.05);
}

TEST(FeatureTracker, OnsetsCloserThanTheRefractoryTimeCountOnce)
{
  const int rate = 48000;
  struct Case
  {
    double gapSeconds;
    int onsets;
  };
  for (const Case c : {Case{0.03, 1}, Case{0.08, 2}})
  {
    // A quiet click, then a much louder burst `gap` later.
    std::vector<double> x(static_cast<size_t>(rate), 0.0);
    for (int i = 0; i < 480; ++i)
      x[static_cast<size_t>(i)] = 0.05 * std::sin(synthetic::kTwoPi * 100.0 * i / rate);
    const auto second = static_cast<size_t>(c.gapSeconds * rate);
    for (size_t i = 0; i < 4800; ++i)
      x[second + i] = 0.8 * std::sin(synthetic::kTwoPi * 100.0 * static_cast<double>(i) / rate);
    EXPECT_EQ(Measure(x, rate).onsetCount, c.onsets) << "gap " << c.gapSeconds;
  }
}

TEST(FeatureTracker, BlocksWithoutAudioAdvanceTimeAsSilence)
{
  const int rate = 8000;
  FeatureTracker tracker;
  tracker.reset(rate);
  std::vector<double> loud(800, 0.9);
  const double* channels[] = {loud.data(), nullptr};
  tracker.processBlock(channels, 2, 800, false);
  const SourceFeatures f = tracker.finish();
  EXPECT_DOUBLE_EQ(f.durationSeconds, 0.1);
  EXPECT_EQ(f.onsetCount, 0);
  EXPECT_DOUBLE_EQ(f.activeFraction, 0.0);
}

TEST(FeatureTracker, OnsetsEveryFewHopsCompleteNoTail)
{
  // Bursts 60 ms apart: each new onset drops the tail measurement of the one before.
  const int rate = 48000;
  const SourceFeatures f = Measure(DecayingBursts(10, 0.06, 0.01, rate), rate);
  EXPECT_GT(f.onsetCount, 5);
  EXPECT_EQ(f.tailEventCount, 0);
  EXPECT_DOUBLE_EQ(f.lowTailRetention, 0.0);
}

TEST(FeatureTracker, FreshOrEmptyTrackerGivesZeros)
{
  FeatureTracker tracker;
  tracker.reset(1);
  tracker.processBlock(nullptr, 1, 10, true);
  const SourceFeatures f = tracker.finish();
  EXPECT_EQ(f.onsetCount, 0);
  EXPECT_DOUBLE_EQ(f.durationSeconds, 0.0);
  EXPECT_DOUBLE_EQ(f.meanCrest, 0.0);
  EXPECT_DOUBLE_EQ(f.onsetRate, 0.0);
}
