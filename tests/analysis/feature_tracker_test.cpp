#include "analysis/feature_tracker.h"
#include "synthetic_tracks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<double>>;

SourceFeatures Measure(const Channels& audio, int rate, int blockFrames = 256)
{
  FeatureTracker tracker;
  tracker.reset(rate);
  const size_t length = audio[0].size();
  for (size_t start = 0; start < length; start += static_cast<size_t>(blockFrames))
  {
    const double* channels[] = {audio[0].data() + start,
                                audio.size() > 1 ? audio[1].data() + start : nullptr};
    const int frames =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(blockFrames), length - start));
    tracker.processBlock(channels, static_cast<int>(audio.size()), frames, true);
  }
  return tracker.finish();
}

SourceFeatures Measure(const std::vector<double>& mono, int rate, int blockFrames = 256)
{
  return Measure(Channels{mono}, rate, blockFrames);
}

// A tone whose amplitude is held for whole 10 ms hops at 44.1 kHz: amplitudes[k] for hop k.
// At 100 Hz each hop holds exactly one period.
std::vector<double> SteppedTone(const std::vector<double>& amplitudes, double frequency = 100.0)
{
  constexpr int kRate = 44100, kHop = 441;
  std::vector<double> x(amplitudes.size() * kHop);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = amplitudes[i / kHop] *
           std::sin(synthetic::kTwoPi * frequency * static_cast<double>(i) / kRate);
  return x;
}

// The mean square of each hop of the sub-150 Hz band: a one-pole low-pass at 150 Hz.
std::vector<double> Sub150MeanSquares(const std::vector<double>& x, int rate, int hop)
{
  const double coefficient = 1.0 - std::exp(-synthetic::kTwoPi * 150.0 / rate);
  std::vector<double> meanSquares(x.size() / static_cast<size_t>(hop), 0.0);
  double low = 0.0;
  for (size_t i = 0; i < meanSquares.size() * static_cast<size_t>(hop); ++i)
  {
    low += coefficient * (x[i] - low);
    meanSquares[i / static_cast<size_t>(hop)] += low * low / hop;
  }
  return meanSquares;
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

// The mono signal is the mean of the channels: two equal channels measure as one, and a
// channel beside a silent one as that channel at half its level.
TEST(FeatureTracker, MonoSignalIsTheMeanOfTheChannels)
{
  const int rate = 48000;
  const std::vector<double> bursts = DecayingBursts(6, 0.25, 0.05, rate);
  std::vector<double> half = bursts;
  for (double& x : half)
    x *= 0.5;
  const std::vector<double> silent(bursts.size(), 0.0);
  struct Case
  {
    const char* what;
    Channels stereo;
    const std::vector<double>& mono;
  };
  const Case cases[] = {{"equal channels", {bursts, bursts}, bursts},
                        {"one silent", {bursts, silent}, half}};
  for (const Case& c : cases)
  {
    const SourceFeatures stereo = Measure(c.stereo, rate), mono = Measure(c.mono, rate);
    EXPECT_EQ(stereo.onsetCount, mono.onsetCount) << c.what;
    EXPECT_DOUBLE_EQ(stereo.activeFraction, mono.activeFraction) << c.what;
    EXPECT_DOUBLE_EQ(stereo.meanEventDurationMs, mono.meanEventDurationMs) << c.what;
    EXPECT_DOUBLE_EQ(stereo.meanCrest, mono.meanCrest) << c.what;
  }
}

// A level that grows by 1.2 times a hop passes every onset test but the rise over the previous
// hop (1.3 times); growing by 1.45 times a hop, it makes an onset whenever the refractory time
// allows.
TEST(FeatureTracker, OnsetNeedsARiseOfMoreThanAThirdOverThePreviousHop)
{
  struct Case
  {
    double growth;
    int onsets;
  };
  for (const Case c : {Case{1.2, 1}, Case{1.45, 3}})
  {
    std::vector<double> amplitudes(5, 0.0);
    for (double a = 0.02; a < 0.9; a *= c.growth)
      amplitudes.push_back(a);
    amplitudes.resize(amplitudes.size() + 20, amplitudes.back());
    EXPECT_EQ(Measure(SteppedTone(amplitudes, 1000.0), 44100).onsetCount, c.onsets) << c.growth;
  }
}

// A tone that steps up threefold every 200 ms makes an onset at each step, each closing the
// event still running: three events of 20 hops, the last one ending at the silence after 21.
TEST(FeatureTracker, OnsetClosesTheRunningEventFirst)
{
  std::vector<double> amplitudes(5, 0.0);
  for (const double a : {0.02, 0.06, 0.18, 0.54})
    amplitudes.insert(amplitudes.end(), 20, a);
  amplitudes.insert(amplitudes.end(), 10, 0.0);
  const SourceFeatures f = Measure(SteppedTone(amplitudes, 1000.0), 44100);
  EXPECT_EQ(f.onsetCount, 4);
  EXPECT_DOUBLE_EQ(f.meanEventDurationMs, (3 * 200.0 + 210.0) / 4);
}

// The tail is the mean sub-150 Hz energy of hops 4 to 10 after the onset hop over the onset
// hop's own. Each hop around the window's ends has a level of its own, so a window moved by a
// hop at either end reads another ratio.
TEST(FeatureTracker, TailWindowIsTheFourthToTenthHopAfterTheOnset)
{
  constexpr int kOnsetHop = 5;
  std::vector<double> amplitudes(kOnsetHop, 0.0);
  amplitudes.insert(amplitudes.end(), {0.5, 0.5, 0.5, 0.0, 0.6, 0.3, 0.3, 0.3, 0.3, 0.3, 0.15});
  amplitudes.insert(amplitudes.end(), 10, 0.0);
  const std::vector<double> x = SteppedTone(amplitudes);
  const std::vector<double> e150 = Sub150MeanSquares(x, 44100, 441);
  double window = 0.0;
  for (int k = kOnsetHop + 4; k <= kOnsetHop + 10; ++k)
    window += e150[static_cast<size_t>(k)] / 7;
  const SourceFeatures f = Measure(x, 44100);
  EXPECT_EQ(f.onsetCount, 1);
  EXPECT_EQ(f.tailEventCount, 1);
  EXPECT_NEAR(f.lowTailRetention, window / e150[kOnsetHop], 1e-9);
}

// A tail is measured only after an onset whose sub-150 Hz mean square reaches 1e-8: a tone at
// the Nyquist frequency of 96 kHz, scaled so that its onset hop holds twice or half of that.
TEST(FeatureTracker, TailNeedsSub150HzEnergyAtTheOnset)
{
  constexpr int kRate = 96000, kHop = 960;
  std::vector<double> unit(static_cast<size_t>(kHop) * 30, 0.0);
  for (size_t i = static_cast<size_t>(kHop) * 5; i < static_cast<size_t>(kHop) * 20; ++i)
    unit[i] = i % 2 == 0 ? 1.0 : -1.0;
  const double onsetEnergy = Sub150MeanSquares(unit, kRate, kHop)[5];
  struct Case
  {
    double energy;
    int tails;
  };
  for (const Case c : {Case{2e-8, 1}, Case{0.5e-8, 0}})
  {
    const double amplitude = std::sqrt(c.energy / onsetEnergy);
    ASSERT_GT(amplitude, 0.008) << "the onset must pass the level test";
    std::vector<double> x = unit;
    for (double& sample : x)
      sample *= amplitude;
    const SourceFeatures f = Measure(x, kRate);
    EXPECT_EQ(f.onsetCount, 1) << c.energy;
    EXPECT_EQ(f.tailEventCount, c.tails) << c.energy;
  }
}
