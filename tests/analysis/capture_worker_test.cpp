#include "analysis/capture_worker.h"
#include "analysis/learn_analyzer.h"
#include "analysis/loudness_meters.h"
#include "analysis/offline_analysis_limiter.h"
#include "capture_test_support.h"
#include "synthetic_tracks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using capture_test::WaitFor;

namespace
{
constexpr int kRate = 44100;
constexpr double kThresholdDB = -50.0;

// Plays a mono track into the worker as `channels` equal channels, faster than real time but
// never further ahead of the worker than a host would let it get.
void Play(CaptureWorker& worker, const std::vector<double>& mono, int channels = 2,
          int blockFrames = 512)
{
  capture_test::BlockFeeder feeder(mono, channels, blockFrames);
  std::vector<const double*> pointers;
  while (!feeder.done())
  {
    ASSERT_TRUE(capture_test::KeepUp([&] { return worker.progress(); }))
        << "the worker stopped draining";
    const int frames = feeder.next(pointers);
    worker.pushBlock(pointers.data(), frames, true, kThresholdDB);
  }
}

void Stop(CaptureWorker& worker)
{
  worker.pushBlock(nullptr, 512, false, kThresholdDB);
}

bool WaitForResult(CaptureWorker& worker, OfflineAnalysisResult& result)
{
  return WaitFor([&] { return worker.takeResult(result); }, 20s);
}

// A new capture of the track at `rate`, played in blocks of `blockFrames`, the transport then
// stopped: its result.
OfflineAnalysisResult Learn(CaptureWorker& worker, const std::vector<double>& mono, int rate,
                            int blockFrames = 512)
{
  worker.resetCapture(rate, 1);
  Play(worker, mono, 1, blockFrames);
  Stop(worker);
  OfflineAnalysisResult result;
  EXPECT_TRUE(WaitForResult(worker, result)) << "failure " << worker.progress().failureCode;
  return result;
}

// The highest momentary loudness that libebur128 reads after any 512-frame window of the track,
// played as `channels` equal channels, among the readings the capture keeps (finite, at least
// -50 LUFS); -100 when there is none.
double LoudestMomentaryOfWindows(const std::vector<double>& mono, int channels, int rate)
{
  AutoGainLUFSMomentary meter;
  meter.mNumChannels = channels;
  meter.setSampleRate(rate);
  double loudest = -100.0;
  for (size_t start = 0; start < mono.size(); start += CaptureSlot::kFrames)
  {
    const int frames =
        static_cast<int>(std::min<size_t>(CaptureSlot::kFrames, mono.size() - start));
    const std::vector<const double*> window(static_cast<size_t>(channels), mono.data() + start);
    meter.addFrames(window.data(), frames);
    const double reading = meter.getLoudness();
    if (std::isfinite(reading) && reading >= -50.0)
      loudest = std::max(loudest, reading);
  }
  return loudest;
}

void ExpectSameResult(const OfflineAnalysisResult& actual, const OfflineAnalysisResult& expected)
{
  EXPECT_EQ(actual.momentaryLUFS, expected.momentaryLUFS);
  EXPECT_EQ(actual.inputNormalizationDB, expected.inputNormalizationDB);
  EXPECT_EQ(actual.referenceBandIndex, expected.referenceBandIndex);
  for (int b = 0; b < 6; ++b)
    EXPECT_EQ(actual.bandLUFS[b], expected.bandLUFS[b]) << "band " << b;
  EXPECT_EQ(actual.features.durationSeconds, expected.features.durationSeconds);
  EXPECT_EQ(actual.features.onsetCount, expected.features.onsetCount);
  EXPECT_EQ(actual.features.meanCrest, expected.features.meanCrest);
  EXPECT_EQ(actual.features.meanSpectralFlux, expected.features.meanSpectralFlux);
  EXPECT_EQ(actual.features.activeFraction, expected.features.activeFraction);
}
} // namespace

TEST(CaptureWorker, ProgressOfAFreshWorker)
{
  CaptureWorker worker;
  const CaptureProgress p = worker.progress();
  EXPECT_EQ(p.playbackSeconds, 0.0);
  EXPECT_EQ(p.capturedSeconds, 0.0);
  EXPECT_EQ(p.peakDB, -100.0);
  EXPECT_EQ(p.reason, kReasonNone);
  EXPECT_EQ(p.failureCode, kFailureNone);
  EXPECT_FALSE(p.queued);
}

TEST(CaptureWorker, ShortStopResumesTheSameCaptureAndALongOneClosesIt)
{
  CaptureWorker worker;
  worker.resetCapture(kRate, 1);
  const std::vector<double> voice = synthetic::Voice(0.3, kRate);
  Play(worker, voice, 1);
  Stop(worker);
  EXPECT_EQ(worker.progress().reason, kReasonNone);
  Play(worker, voice, 1);
  EXPECT_NEAR(worker.progress().capturedSeconds, 0.6, 0.02);
  EXPECT_NEAR(worker.progress().playbackSeconds, 0.6, 0.02);
  Stop(worker);
  EXPECT_EQ(worker.progress().reason, kReasonTransportStop);
  // A closed capture ignores further blocks.
  Play(worker, voice, 1);
  EXPECT_NEAR(worker.progress().playbackSeconds, 0.6, 0.02);
}

// What counts for the close is the audio captured, not the time played; a reset clears every
// time and the peak.
TEST(CaptureWorker, StopClosesOnlyAfterHalfASecondCapturedAndResetClearsTheTimes)
{
  CaptureWorker worker;
  worker.resetCapture(kRate, 1);
  std::vector<double> track(kRate, 1e-4); // a second at -80 dBFS, below the threshold
  const std::vector<double> voice = synthetic::Voice(0.3, kRate);
  track.insert(track.end(), voice.begin(), voice.end());
  Play(worker, track, 1);
  Stop(worker);
  EXPECT_EQ(worker.progress().reason, kReasonNone) << "1.3 s played, 0.3 s captured";
  EXPECT_NEAR(worker.progress().playbackSeconds, 1.3, 0.02);
  Play(worker, voice, 1);
  Stop(worker);
  EXPECT_EQ(worker.progress().reason, kReasonTransportStop);

  worker.resetCapture(kRate, 1);
  const CaptureProgress p = worker.progress();
  EXPECT_EQ(p.playbackSeconds, 0.0);
  EXPECT_EQ(p.capturedSeconds, 0.0);
  EXPECT_EQ(p.peakDB, -100.0);
  EXPECT_EQ(p.reason, kReasonNone);
}

TEST(CaptureWorker, QuietLeadInLeavesNoTraceInTheAnalysis)
{
  CaptureWorker worker;
  worker.resetCapture(kRate, 2);
  std::vector<double> track = synthetic::Silence(2.0, kRate);
  for (double& x : track)
    x = 1e-4; // -80 dBFS, below the threshold
  const std::vector<double> voice = synthetic::Voice(3.0, kRate);
  track.insert(track.end(), voice.begin(), voice.end());
  Play(worker, track);
  Stop(worker);
  OfflineAnalysisResult result;
  ASSERT_TRUE(WaitForResult(worker, result));
  EXPECT_NEAR(result.features.durationSeconds, 3.0, 0.05);
  EXPECT_GT(result.momentaryLUFS, -50.0);
  EXPECT_GE(result.referenceBandIndex, 0);
  EXPECT_NEAR(worker.progress().playbackSeconds, 5.0, 0.02);
}

// The capture's momentary peak is the loudest 400 ms reading after any of its 512-frame windows,
// as libebur128 reads the same windows.
TEST(CaptureWorker, MomentaryPeakAsLibebur128ReadsTheWindows)
{
  for (const int rate : {44100, 96000})
  {
    // Everywhere above the threshold; a loud second stands out from a quieter tone.
    std::vector<double> track(static_cast<size_t>(3.3 * rate));
    for (size_t i = 0; i < track.size(); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      const bool loud = t > 1.0 && t < 2.0;
      track[i] = (loud ? 0.4 : 0.05) * std::sin(synthetic::kTwoPi * (loud ? 1500.0 : 180.0) * t);
    }
    const double expected = LoudestMomentaryOfWindows(track, 2, rate);
    CaptureWorker worker;
    worker.resetCapture(rate, 2);
    Play(worker, track);
    Stop(worker);
    OfflineAnalysisResult result;
    ASSERT_TRUE(WaitForResult(worker, result));
    EXPECT_NEAR(result.momentaryLUFS, expected, 0.001) << rate;
  }
}

// The learn threshold is judged on 512-frame windows of the track, not on the host's blocks, so
// the capture keeps the same audio and learns exactly the same whether the host sends a frame
// at a time, blocks that straddle the windows or long ones. The kicks' tails cross the
// threshold at every zero crossing, and each hit is followed by a gap below it.
TEST(CaptureWorker, LearnsTheSameWhateverTheHostsBlockSize)
{
  for (const int rate : {44100, 48000, 96000})
  {
    const std::vector<double> kicks = synthetic::Kick(3.0, rate, 0.25);
    CaptureWorker worker;
    const OfflineAnalysisResult inWindows = Learn(worker, kicks, rate, CaptureSlot::kFrames);
    const double captured = worker.progress().capturedSeconds;
    for (const int blockFrames : {1, 3, 64, 1000, 4096})
    {
      SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(blockFrames));
      ExpectSameResult(Learn(worker, kicks, rate, blockFrames), inWindows);
      EXPECT_EQ(worker.progress().capturedSeconds, captured);
    }
  }
}

// The analysis and the momentary meter hear exactly the windows of the track that reach the
// threshold, the one the stop cuts short too: analysing and metering those windows alone gives
// the same figures. The hum between the bursts lies just below the threshold, and would move
// them: heard with the hum, no 400 ms is all burst.
TEST(CaptureWorker, TheAnalysisHearsExactlyTheWindowsThatReachTheThreshold)
{
  constexpr int kWindow = CaptureSlot::kFrames;
  // Bursts of 1 kHz at -46 dBFS every half second over a 300 Hz hum at -53 dBFS; the track
  // ends inside a burst, 300 frames into a window.
  std::vector<double> track(259 * kWindow + 300);
  for (size_t i = 0; i < track.size(); ++i)
  {
    const double t = static_cast<double>(i) / kRate;
    const bool burst = std::fmod(t, 0.5) < 0.3 || i + 2000 > track.size();
    const double x = burst ? 0.005 * std::sin(synthetic::kTwoPi * 1000.0 * t)
                           : 0.0022 * std::sin(synthetic::kTwoPi * 300.0 * t);
    track[i] = static_cast<float>(x); // the capture keeps float samples
  }
  CaptureWorker worker;
  const OfflineAnalysisResult result = Learn(worker, track, kRate, 441);

  LearnAnalyzer::Audio windows(1);
  for (size_t start = 0; start < track.size(); start += kWindow)
  {
    const size_t frames = std::min<size_t>(kWindow, track.size() - start);
    const auto first = track.begin() + static_cast<std::ptrdiff_t>(start);
    const auto end = first + static_cast<std::ptrdiff_t>(frames);
    double peak = 0.0;
    for (auto x = first; x != end; ++x)
      peak = std::max(peak, std::abs(*x));
    if (20.0 * std::log10(peak) >= kThresholdDB)
      windows[0].insert(windows[0].end(), first, end);
  }
  EXPECT_EQ(worker.progress().capturedSeconds, static_cast<double>(windows[0].size()) / kRate);
  const double loudestMomentary = LoudestMomentaryOfWindows(windows[0], 1, kRate);
  ASSERT_GT(loudestMomentary, -50.0) << "the bursts alone must read above the meter's floor";
  EXPECT_NEAR(result.momentaryLUFS, loudestMomentary, 0.001);
  LearnAnalyzer analyzer;
  analyzer.setChannelCount(1);
  analyzer.setSampleRate(kRate);
  ASSERT_TRUE(analyzer.runOfflineLearn(std::move(windows), nullptr, 0));
  EXPECT_EQ(result.inputNormalizationDB, analyzer.mInputNormalizationDB.load());
  EXPECT_EQ(result.referenceBandIndex, analyzer.getReferenceBandIndex());
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
    EXPECT_EQ(result.bandLUFS[b], analyzer.getFlatBandLoudness(b)) << "band " << b;
}

// The window still open when the transport stops counts toward the capture: a one-shot of
// half a second played in blocks of 480 frames ends inside a window (448 frames into the 47th at
// 48 kHz), and is learned, not left waiting for more audio.
TEST(CaptureWorker, TheWindowOpenAtTheStopCountsTowardTheCapture)
{
  for (const int rate : {44100, 48000, 96000})
  {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const std::vector<double> oneShot =
        synthetic::OneShot(CaptureWorker::kMinimumCaptureSeconds, rate);
    ASSERT_NE(oneShot.size() % CaptureSlot::kFrames, 0u);
    CaptureWorker worker;
    worker.resetCapture(rate, 1);
    Play(worker, oneShot, 1, 480);
    Stop(worker);
    ASSERT_EQ(worker.progress().reason, kReasonTransportStop);
    EXPECT_EQ(worker.progress().capturedSeconds, CaptureWorker::kMinimumCaptureSeconds);
    OfflineAnalysisResult result;
    ASSERT_TRUE(WaitForResult(worker, result)) << "failure " << worker.progress().failureCode;
    EXPECT_GE(result.referenceBandIndex, 0);
  }
}

TEST(CaptureWorker, FormatAndSizeFailures)
{
  struct Case
  {
    const char* what;
    int channels;
    bool nullArray;
    int frames;
    uint32_t failure;
    int leadFrames = 0; // a short block pushed first
    bool resetAfterLead = false;
  };
  const Case cases[] = {
      {"largest block", 2, false, 131072, kFailureNone},
      {"largest block after a short one", 2, false, 131072, kFailureNone, 64},
      {"largest block after a short one and a reset", 2, false, 131072, kFailureNone, 64, true},
      {"block one frame too long", 2, false, 131073, kFailureQueueOverflow},
      {"no channels", 0, false, 512, kFailureUnsupportedFormat},
      {"three channels", 3, false, 512, kFailureUnsupportedFormat},
      {"null channel array", 2, true, 512, kFailureUnsupportedFormat},
  };
  const std::vector<double> samples(131073, 0.5);
  for (const Case& c : cases)
  {
    CaptureWorker worker;
    worker.resetCapture(kRate, c.channels);
    const double* channels[] = {samples.data(), samples.data(), samples.data()};
    if (c.leadFrames > 0)
      worker.pushBlock(channels, c.leadFrames, true, kThresholdDB);
    if (c.resetAfterLead)
      worker.resetCapture(kRate, c.channels);
    worker.pushBlock(c.nullArray ? nullptr : channels, c.frames, true, kThresholdDB);
    const CaptureProgress p = worker.progress();
    EXPECT_EQ(p.failureCode, c.failure) << c.what;
    EXPECT_EQ(p.reason, c.failure ? kReasonFailed : kReasonNone) << c.what;
    // A failure is sticky: a later, different one does not replace it.
    worker.pushBlock(channels, 131073, true, kThresholdDB);
    if (c.failure)
    {
      EXPECT_EQ(worker.progress().failureCode, c.failure) << c.what;
    }
    // A new generation starts clean.
    worker.resetCapture(kRate, 2);
    EXPECT_EQ(worker.progress().failureCode, kFailureNone) << c.what;
    EXPECT_EQ(worker.progress().reason, kReasonNone) << c.what;
  }
}

// A host that renders offline plays as fast as it can, far faster than the worker drains: its
// blocks wait for room and the whole track is learned. The same feed in real time overflows
// the ring and fails the capture rather than hold up the audio thread.
TEST(CaptureWorker, OfflineBlocksWaitForRoomWhereRealTimeOnesOverflow)
{
  const std::vector<double> track = synthetic::Voice(12.0, kRate);
  const struct
  {
    const char* what;
    bool offline;
    uint32_t failure;
  } cases[] = {
      {"offline", true, kFailureNone},
      {"real time", false, kFailureQueueOverflow},
  };
  for (const auto& c : cases)
  {
    CaptureWorker worker;
    worker.resetCapture(kRate, 1);
    worker.setRenderingOffline(c.offline);
    capture_test::BlockFeeder feeder(track, 1, CaptureRing::kMaxBlockFrames);
    std::vector<const double*> pointers;
    while (!feeder.done())
    {
      const int frames = feeder.next(pointers);
      worker.pushBlock(pointers.data(), frames, true, kThresholdDB);
    }
    ASSERT_EQ(worker.progress().failureCode, c.failure) << c.what;
    if (c.failure != kFailureNone)
      continue;
    Stop(worker);
    OfflineAnalysisResult result;
    ASSERT_TRUE(WaitForResult(worker, result)) << "failure " << worker.progress().failureCode;
    // Not a block lost: the same as a host that never gets ahead of the worker.
    CaptureWorker paced;
    ExpectSameResult(result, Learn(paced, track, kRate));
  }
}

TEST(CaptureWorker, NonFiniteSampleOrThresholdCapturesNothing)
{
  CaptureWorker worker;
  std::vector<double> samples(512, 0.5);
  samples[100] = NAN;
  const double* channels[] = {samples.data(), samples.data()};
  worker.pushBlock(channels, 512, true, kThresholdDB);
  EXPECT_EQ(worker.progress().peakDB, -100.0);
  samples[100] = 0.5;
  worker.pushBlock(channels, 512, true, NAN);
  EXPECT_NEAR(worker.progress().peakDB, -6.02, 0.01);
  EXPECT_EQ(worker.progress().capturedSeconds, 0.0);
  EXPECT_NEAR(worker.progress().playbackSeconds, 1024.0 / kRate, 1e-12);
}

TEST(CaptureWorker, ResetDuringAnalysisGivesNoResultAndNoFailure)
{
  CaptureWorker worker;
  worker.resetCapture(kRate, 2);
  Play(worker, synthetic::Voice(12.0, kRate));
  Stop(worker);
  ASSERT_TRUE(WaitFor([&] { return !worker.progress().queued; }, 20s));
  worker.resetCapture(kRate, 2);
  // The worker drains the new generation only once it has left the cancelled pass.
  const std::vector<double> silence(512, 0.0);
  const double* silent[] = {silence.data(), silence.data()};
  worker.pushBlock(silent, 512, true, kThresholdDB);
  ASSERT_TRUE(WaitFor([&] { return worker.progress().backlogSeconds == 0.0; }, 20s));
  OfflineAnalysisResult result;
  EXPECT_FALSE(worker.takeResult(result));
  EXPECT_EQ(worker.progress().failureCode, kFailureNone);
  EXPECT_EQ(worker.progress().reason, kReasonNone);

  // The next capture runs in the new generation.
  Play(worker, synthetic::Voice(2.0, kRate));
  Stop(worker);
  ASSERT_TRUE(WaitForResult(worker, result));
}

TEST(CaptureWorker, ResultNotTakenHoldsBackTheNext)
{
  CaptureWorker worker;
  worker.resetCapture(kRate, 1);
  const std::vector<double> voice = synthetic::Voice(2.0, kRate);
  Play(worker, voice, 1);
  Stop(worker);
  // The first result arrives and is left untaken; then a new generation captures again.
  ASSERT_TRUE(WaitFor([&] { return worker.hasResultWaiting(); }, 20s));
  worker.resetCapture(kRate, 1);
  // With both analysis turns held here, the second capture is seen to queue; once they are
  // given back, it has finished its pass when it is no longer queued and holds no turn.
  CaptureControl a, b;
  std::optional<OfflineAnalysisSlot> first(std::in_place, a, 1);
  std::optional<OfflineAnalysisSlot> second(std::in_place, b, 1);
  Play(worker, voice, 1);
  Stop(worker);
  ASSERT_TRUE(WaitFor([&] { return worker.progress().queued; }, 20s));
  first.reset();
  second.reset();
  ASSERT_TRUE(WaitFor(
      [&] {
        return !worker.progress().queued && OfflineAnalysisLimiter::instance().activeCount() == 0;
      },
      20s));
  EXPECT_EQ(worker.progress().reason, kReasonTransportStop);
  EXPECT_TRUE(worker.hasResultWaiting()) << "the first result is still there";
  OfflineAnalysisResult result;
  EXPECT_FALSE(worker.takeResult(result)) << "the stale result is thrown away";
  ASSERT_TRUE(WaitForResult(worker, result));
  EXPECT_GE(result.referenceBandIndex, 0);
}

// The engine would refuse the result of a +42 dBFS track (above +30 LUFS momentary), so the
// capture fails as soon as its analysis ends rather than leaving the instance analysing.
TEST(CaptureWorker, ResultTheEngineWouldRefuseFailsTheCapture)
{
  constexpr int kHotRate = 48000;
  CaptureWorker worker;
  worker.resetCapture(kHotRate, 1);
  Play(worker, synthetic::HotSine(3.0, kHotRate), 1);
  Stop(worker);
  ASSERT_TRUE(WaitFor([&] { return worker.progress().reason == kReasonFailed; }, 20s));
  EXPECT_EQ(worker.progress().failureCode, kFailureNoReference);
  OfflineAnalysisResult result;
  EXPECT_FALSE(worker.takeResult(result));
  EXPECT_FALSE(worker.hasResultWaiting());
}

TEST(CaptureWorker, DestructionWhileQueuedOrAnalysingIsPrompt)
{
  for (const bool queued : {true, false})
  {
    // Two turns held elsewhere keep the worker queued.
    CaptureControl a, b;
    std::optional<OfflineAnalysisSlot> first, second;
    if (queued)
    {
      first.emplace(a, 1);
      second.emplace(b, 1);
    }
    auto worker = std::make_unique<CaptureWorker>();
    worker->resetCapture(kRate, 2);
    Play(*worker, synthetic::Voice(queued ? 1.0 : 12.0, kRate));
    Stop(*worker);
    if (queued)
      ASSERT_TRUE(WaitFor([&] { return worker->progress().queued; }, 20s));
    else
      ASSERT_TRUE(WaitFor([&] { return !worker->progress().queued; }, 20s));
    const auto start = std::chrono::steady_clock::now();
    worker.reset();
    // The waits end within 25 ms and the pass notices the cancellation within a block, but on
    // a busy machine the threads may wait long for the processor: the bound catches a
    // destructor that waits for the turns or the whole pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << (queued ? "queued" : "analysing");
  }
}

TEST(CaptureWorker, ResetRacingPushBlockNeverLeavesACaptureStuck)
{
  CaptureWorker worker;
  std::atomic<bool> running{true};
  std::thread audio(
      [&]
      {
        const std::vector<double> loud(256, 0.5);
        const double* channels[] = {loud.data(), loud.data()};
        for (int i = 0; running; ++i)
        {
          worker.pushBlock(channels, 256, i % 400 < 300, kThresholdDB);
          if (i % 4 == 0)
            std::this_thread::sleep_for(100us);
        }
      });
  for (int i = 0; i < 200; ++i)
  {
    worker.resetCapture(kRate, 1 + i % 2);
    // A close that raced the reset belongs to the old generation: the new one is closed only
    // by a stop after half a second of its own.
    const CaptureProgress p = worker.progress();
    EXPECT_TRUE(p.reason != kReasonTransportStop || p.capturedSeconds >= 0.5) << p.capturedSeconds;
    std::this_thread::sleep_for(1ms);
  }
  running = false;
  audio.join();
  // The worker drains what the race left in the ring.
  ASSERT_TRUE(WaitFor([&] { return worker.progress().backlogSeconds == 0.0; }, 20s));
  worker.resetCapture(kRate, 2);
  Play(worker, synthetic::Voice(1.0, kRate));
  Stop(worker);
  EXPECT_EQ(worker.progress().reason, kReasonTransportStop);
  OfflineAnalysisResult result;
  EXPECT_TRUE(WaitForResult(worker, result));
}
