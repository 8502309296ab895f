#include "analysis/offline_analysis_limiter.h"
#include "analysis/processing_engine.h"
#include "capture_test_support.h"
#include "plugin/stavemark_types.h"
#include "synthetic_tracks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Band 0, normalised by +6 dB to -20 LUFS: gain -27 - 30 + 24 + 26 + boost.
LearnResult GuitarResult()
{
  return {-12.0, 6.0, -20.0, 0, 0.0, kSourceGuitar, kSourceOther};
}

CaptureProgress Progress(const ProcessingEngine& engine)
{
  CaptureProgress p;
  engine.getCaptureProgress(p);
  return p;
}

// Feeds `blocks` blocks of a constant level at the given peak, transport playing.
void FeedLevel(ProcessingEngine& engine, double peakDB, int blocks, int frames = 441)
{
  const std::vector<double> samples(static_cast<size_t>(frames), std::pow(10.0, peakDB / 20.0));
  const double* channels[] = {samples.data(), samples.data()};
  for (int i = 0; i < blocks; ++i)
    engine.processLearnBlock(channels, frames, true);
}
} // namespace

TEST(ProcessingEngine, LearnThresholdIsClampedAndDefaulted)
{
  struct Case
  {
    double threshold;
    double peakDB;
    bool captured;
  };
  const Case cases[] = {
      {-80, -69.5, true},  {-80, -70.5, false},  // clamped to -70
      {0, -10.5, false},   {0, -9.5, true},      // clamped to -10
      {kNaN, -49.5, true}, {kNaN, -50.5, false}, // -50
      {-30, -30.0, true},
  };
  for (const Case& c : cases)
  {
    ProcessingEngine engine;
    engine.setLearnThreshold(c.threshold);
    FeedLevel(engine, c.peakDB, 10);
    EXPECT_EQ(Progress(engine).capturedSeconds > 0.0, c.captured)
        << c.threshold << " / " << c.peakDB;
    EXPECT_EQ(engine.mCaptureStatus.load(),
              c.captured ? ProcessingEngine::kCaptureRunning : ProcessingEngine::kCaptureIdle);
  }
}

TEST(ProcessingEngine, BlockWithANonFiniteSampleIsPushedAsSilence)
{
  ProcessingEngine engine;
  std::vector<double> samples(441, 0.5);
  samples[200] = kNaN;
  const double* channels[] = {samples.data(), nullptr};
  engine.processLearnBlock(channels, 441, true);
  const CaptureProgress p = Progress(engine);
  EXPECT_NEAR(p.playbackSeconds, 0.01, 1e-12);
  EXPECT_EQ(p.capturedSeconds, 0.0);
  EXPECT_EQ(p.peakDB, -100.0);
}

TEST(ProcessingEngine, RestoredResultSetsTheGainAndTrackTypeMovesIt)
{
  ProcessingEngine engine;
  engine.setGainLimit(60);
  EXPECT_FALSE(engine.restoreLearnResult(GuitarResult(), kNaN));
  LearnResult corrupt = GuitarResult();
  corrupt.referenceBandLUFS = -100;
  EXPECT_FALSE(engine.restoreLearnResult(corrupt, -30));
  EXPECT_FALSE(engine.mHasResult);

  ASSERT_TRUE(engine.restoreLearnResult(GuitarResult(), -30));
  EXPECT_TRUE(engine.mHasResult);
  EXPECT_EQ(engine.mCaptureStatus.load(), ProcessingEngine::kCaptureResult);
  EXPECT_DOUBLE_EQ(engine.mComputedGainDB.load(), -7.0);

  struct Step
  {
    int trackType;
    bool changed;
    int source;
    double gainDB;
  };
  const Step steps[] = {
      {kSourceKick, true, kSourceKick, -4.0}, {kSourceKick, false, kSourceKick, -4.0},
      {12, true, kSourceOther, -7.0}, // none: back to the detected source
      {-1, false, kSourceOther, -7.0},        {kSourceSynth, true, kSourceSynth, -10.0},
  };
  for (const Step& s : steps)
  {
    EXPECT_EQ(engine.setTrackType(s.trackType), s.changed) << s.trackType;
    LearnResult r;
    engine.getLearnResult(r);
    EXPECT_EQ(r.source, s.source) << s.trackType;
    EXPECT_DOUBLE_EQ(r.sourceBoostDB, SourceBoostForClass(s.source));
    EXPECT_DOUBLE_EQ(engine.mComputedGainDB.load(), s.gainDB) << s.trackType;
  }

  engine.setGainLimit(2);
  EXPECT_DOUBLE_EQ(engine.mComputedGainDB.load(), -2.0);
  engine.setGainLimit(-5);
  EXPECT_DOUBLE_EQ(engine.mComputedGainDB.load(), 0.0);
}

// The gain moves the reference band onto its own band's target (-27, -32, -33, -34, -34, -36
// LUFS at -24), shifted to the -30 LUFS output target, and adds the source's boost from the
// table, whatever boost the saved result carries: target + 20 dB + boost for these figures.
TEST(ProcessingEngine, RestoredGainUsesTheReferenceBandsTargetAndTheTableBoost)
{
  struct Case
  {
    int band;
    int source;
    double gainDB;
  };
  const Case cases[] = {
      {0, kSourceGuitar, -7.0},  {1, kSourceGuitar, -12.0},    {2, kSourceGuitar, -13.0},
      {3, kSourceGuitar, -14.0}, {4, kSourceGuitar, -14.0},    {5, kSourceGuitar, -16.0},
      {3, kSourceDrums, -11.0},  {3, kSourceKeyboards, -17.0}, {3, kSourceSynth, -17.0},
  };
  for (const Case& c : cases)
  {
    ProcessingEngine engine;
    LearnResult saved = GuitarResult();
    saved.referenceBandIndex = c.band;
    saved.source = c.source; // saved with a boost of 0
    ASSERT_TRUE(engine.restoreLearnResult(saved, -30)) << c.band << "/" << c.source;
    EXPECT_DOUBLE_EQ(engine.mComputedGainDB.load(), c.gainDB) << c.band << "/" << c.source;
  }
}

// The peak is the largest sample of every channel: a stereo track silent on one side is
// captured all the same, every window of it completed so far.
TEST(ProcessingEngine, BlockPeakScansEveryChannel)
{
  const std::vector<double> loud(441, 0.5), silent(441, 0.0);
  for (const bool leftSilent : {true, false})
  {
    ProcessingEngine engine;
    const double* channels[] = {leftSilent ? silent.data() : loud.data(),
                                leftSilent ? loud.data() : silent.data()};
    for (int i = 0; i < 10; ++i)
      engine.processLearnBlock(channels, 441, true);
    EXPECT_NEAR(Progress(engine).capturedSeconds, 4096.0 / 44100.0, 1e-12) << leftSilent;
    EXPECT_NEAR(Progress(engine).peakDB, -6.02, 0.01) << leftSilent;
  }
}

// A capture closed by the stop whose analysis waits for a turn reads 4, closed with the
// analysis pending, until its result comes.
TEST(ProcessingEngine, ClosedCaptureWaitingForItsAnalysisReadsFour)
{
  CaptureControl a, b;
  const OfflineAnalysisSlot first(a, 1), second(b, 1); // both turns held elsewhere
  ProcessingEngine engine;
  FeedLevel(engine, -6, 120);
  const std::vector<double> silence(441, 0.0);
  const double* silent[] = {silence.data(), silence.data()};
  engine.processLearnBlock(silent, 441, false);
  EXPECT_EQ(engine.mCaptureStatus.load(), 4);
  ASSERT_TRUE(capture_test::WaitFor([&] { return Progress(engine).queued; }, 20s));
  engine.collectOfflineResult();
  EXPECT_EQ(engine.mCaptureStatus.load(), 4);
}

TEST(ProcessingEngine, LearnedEngineIgnoresBlocksAndFormatChanges)
{
  ProcessingEngine engine;
  ASSERT_TRUE(engine.restoreLearnResult(GuitarResult(), -30));
  FeedLevel(engine, -6, 20);
  engine.setChannelCount(1);
  EXPECT_TRUE(engine.mHasResult);
  EXPECT_EQ(Progress(engine).playbackSeconds, 0.0);

  engine.resetLearn();
  EXPECT_FALSE(engine.mHasResult);
  EXPECT_EQ(engine.mComputedGainDB.load(), 0.0);
  EXPECT_EQ(engine.mCaptureStatus.load(), ProcessingEngine::kCaptureIdle);
  LearnResult r;
  engine.getLearnResult(r);
  EXPECT_EQ(r.referenceBandIndex, -1);
  EXPECT_EQ(r.momentaryLUFS, -100.0);
}

TEST(ProcessingEngine, FormatChangeWhileLearningStartsANewCapture)
{
  ProcessingEngine engine;
  FeedLevel(engine, -6, 20);
  EXPECT_GT(Progress(engine).capturedSeconds, 0.0);
  engine.setSampleRate(44100); // unchanged: nothing happens
  EXPECT_GT(Progress(engine).capturedSeconds, 0.0);
  engine.setSampleRate(48000);
  EXPECT_EQ(Progress(engine).capturedSeconds, 0.0);
  EXPECT_EQ(engine.mCaptureStatus.load(), ProcessingEngine::kCaptureIdle);
}

namespace
{
// Feeds a track as fast as the capture keeps up, stops the transport and waits until the
// engine has taken a result or the capture has failed.
bool Learn(ProcessingEngine& engine, const std::vector<double>& mono, int channels)
{
  capture_test::BlockFeeder feeder(mono, channels, 512);
  std::vector<const double*> pointers;
  while (!feeder.done())
  {
    if (!capture_test::KeepUp([&] { return Progress(engine); }))
      return false;
    const int frames = feeder.next(pointers);
    engine.processLearnBlock(pointers.data(), frames, true);
  }
  const std::vector<double> silence(512, 0.0);
  const double* silent[] = {silence.data(), silence.data()};
  return capture_test::WaitFor(
      [&]
      {
        engine.processLearnBlock(silent, 512, false);
        return engine.mCaptureStatus.load() == ProcessingEngine::kCaptureResult ||
               Progress(engine).failureCode != kFailureNone;
      },
      20s);
}
} // namespace

TEST(ProcessingEngine, ResultASavedStateCouldNotRestoreIsNotInstalled)
{
  // About +35 LUFS momentary: valid band and normalisation, but beyond what a saved result may
  // hold, so installing it would lose the learn at the next project load. The capture fails
  // with the engine's reason, so the instance does not wait for a result that never comes.
  ProcessingEngine engine;
  std::vector<double> voice = synthetic::Voice(2.0, 44100);
  for (double& x : voice)
    x *= 300.0;
  ASSERT_TRUE(Learn(engine, voice, 2));
  EXPECT_FALSE(engine.mHasResult);
  EXPECT_EQ(Progress(engine).failureCode, kFailureNoReference);
  EXPECT_FALSE(Progress(engine).noReferenceBand) << "its bands are there";
  EXPECT_EQ(engine.mCaptureStatus.load(), ProcessingEngine::kCaptureIdle);
  EXPECT_EQ(engine.mComputedGainDB.load(), 0.0);

  // The same track at a sane level is learned after a reset.
  engine.resetLearn();
  for (double& x : voice)
    x /= 300.0;
  ASSERT_TRUE(Learn(engine, voice, 2));
  EXPECT_TRUE(engine.mHasResult);
  EXPECT_FALSE(engine.mResultInvalid);
}

// A track with nothing below 6.4 kHz leaves no band to serve as the reference: the capture
// fails with code 5 rather than leaving the instance analysing, and tells why.
TEST(ProcessingEngine, PassWithoutAReferenceFailsTheCapture)
{
  constexpr int kRate = 44100;
  std::vector<double> tone(static_cast<size_t>(2 * kRate));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.1 * std::sin(synthetic::kTwoPi * 12000.0 * static_cast<double>(i) / kRate);
  ProcessingEngine engine;
  ASSERT_TRUE(Learn(engine, tone, 2));
  EXPECT_EQ(Progress(engine).failureCode, kFailureNoReference);
  EXPECT_TRUE(Progress(engine).noReferenceBand);
  EXPECT_EQ(Progress(engine).reason, kReasonFailed);
  EXPECT_EQ(engine.mCaptureStatus.load(), ProcessingEngine::kCaptureIdle);
  EXPECT_FALSE(engine.mHasResult);
}

namespace
{
struct TrackCase
{
  const char* name;
  std::vector<double> (*make)(double seconds, int rate);
  int channels;
  int source;
};

std::vector<double> KickTrack(double seconds, int rate)
{
  return synthetic::Kick(seconds, rate);
}
std::vector<double> SnareTrack(double seconds, int rate)
{
  return synthetic::Snare(seconds, rate);
}
} // namespace

// Kick, snare, bass and voice tracks played through learning engines in small, usual and large
// host blocks, the transport then stopped, until each engine holds its result.
TEST(ProcessingEngine, LearnsSyntheticTracksEndToEnd)
{
  constexpr int kRate = 48000;
  constexpr double kSeconds = 6.0;
  constexpr auto kTimeout = 60s;
  const TrackCase tracks[] = {
      {"kick", KickTrack, 1, kSourceKick},
      {"snare", SnareTrack, 2, kSourceSnare},
      {"bass", synthetic::Bass, 1, kSourceBass},
      {"voice", synthetic::Voice, 2, kSourceLeadVocal},
  };
  std::vector<std::vector<double>> audio;
  for (const TrackCase& t : tracks)
    audio.push_back(t.make(kSeconds, kRate));

  for (const int blockFrames : {32, 128, 1024})
  {
    std::vector<std::unique_ptr<ProcessingEngine>> engines;
    std::vector<capture_test::BlockFeeder> feeders;
    for (size_t i = 0; i < std::size(tracks); ++i)
    {
      engines.push_back(std::make_unique<ProcessingEngine>());
      engines[i]->setGainLimit(60);
      engines[i]->setSampleRate(kRate);
      engines[i]->setChannelCount(tracks[i].channels);
      feeders.emplace_back(audio[i], tracks[i].channels, blockFrames);
    }
    // One audio thread serves every instance in turn, as fast as their captures keep up.
    std::vector<const double*> channels;
    while (!feeders[0].done())
    {
      for (size_t i = 0; i < engines.size(); ++i)
      {
        ASSERT_TRUE(capture_test::KeepUp([&] { return Progress(*engines[i]); }))
            << tracks[i].name << " in blocks of " << blockFrames;
        const int frames = feeders[i].next(channels);
        engines[i]->processLearnBlock(channels.data(), frames, true);
      }
    }
    const std::vector<double> silence(static_cast<size_t>(blockFrames), 0.0);
    const double* silent[] = {silence.data(), silence.data()};
    const bool learned = capture_test::WaitFor(
        [&]
        {
          bool all = true;
          for (auto& engine : engines)
          {
            engine->processLearnBlock(silent, blockFrames, false);
            all = all && engine->mHasResult;
          }
          return all;
        },
        kTimeout);
    for (size_t i = 0; i < engines.size(); ++i)
    {
      const std::string what =
          std::string(tracks[i].name) + " in blocks of " + std::to_string(blockFrames);
      const CaptureProgress p = Progress(*engines[i]);
      ASSERT_TRUE(engines[i]->mHasResult)
          << what << ": status " << engines[i]->mCaptureStatus.load() << ", failure "
          << p.failureCode << ", learned all " << learned;
      LearnResult r;
      engines[i]->getLearnResult(r);
      EXPECT_EQ(r.detectedSource, tracks[i].source) << what;
      EXPECT_EQ(r.source, tracks[i].source) << what;
      EXPECT_TRUE(IsLearnResultValid(r)) << what;
      const double gain = engines[i]->mComputedGainDB.load();
      EXPECT_TRUE(std::isfinite(gain) && gain != 0.0 && std::abs(gain) < 60.0)
          << what << ": " << gain;
      EXPECT_EQ(engines[i]->mCaptureStatus.load(), ProcessingEngine::kCaptureResult) << what;
    }
  }
}
