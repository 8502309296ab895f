/*
 * Exercises LearnAnalyzer's offline learning pass on synthetic signals: which inputs it accepts,
 * normalisation to -24 LUFS, flat band readings and the reference band against the responses of
 * cookbook filters, identical figures for captured float chunks and planar doubles, out-of-range
 * getters and defaults, and cancellation by time-out or by a generation counter that moves on.
 * analyse is the shared driver; it sets channel count and rate before runOfflineLearn, and the
 * tests read the audio afterwards to tell whether the analyzer took it or left it with the caller.
 * Two LearnAudio subclasses hook read() to stall or move the generation during a chosen sweep,
 * counting channel-0 reads that begin at frame 0 to know which sweep is running.
 */
#include "analysis/captured_audio.h"
#include "analysis/learn_analyzer.h"
#include "cookbook_response.h"
#include "test_signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
using test_signals::Channels;

// stage is read after the pass, so it shows where the pass stopped.
struct Outcome
{
  bool succeeded;
  int failure;
  AnalyzerStage stage;
};

// counter and expected are forwarded to runOfflineLearn unchanged; the defaults pass no counter.
Outcome analyse(LearnAnalyzer& analyzer, Channels& audio, int rate,
                const std::atomic<std::uint64_t>* counter = nullptr, std::uint64_t expected = 0)
{
  analyzer.setChannelCount(static_cast<int>(audio.size()));
  analyzer.setSampleRate(rate);
  // Whether audio ends up emptied is decided by runOfflineLearn; callers check it to see who kept
  // the samples.
  const bool succeeded = analyzer.runOfflineLearn(std::move(audio), counter, expected);
  return {succeeded, analyzer.mOfflineFailure, analyzer.getLearnStage()};
}

struct InputCase
{
  const char* name;
  int channels;
  std::size_t frames;
  int rate;
  std::size_t lastChannelFrames; // 0: as long as the others
  // Whether the pass should get as far as the done stage rather than being turned away with code
  // 5.
  bool accepted;
};

class InputChecks : public testing::TestWithParam<InputCase>
{
};

TEST_P(InputChecks, AcceptOrRejectWithCodeFive)
{
  const InputCase& c = GetParam();
  // RateZero still needs a real rate to build its sine; 44100 stands in only for generating
  // samples, the analyzer gets 0.
  const int signalRate = c.rate > 0 ? c.rate : 44100;
  // One second longer than needed so the sine has at least c.frames frames before trimming; 22050
  // frames at 44100 Hz ask for 1.5 s.
  Channels audio = test_signals::sine(c.channels, 1000.0, -20.0,
                                      double(c.frames) / signalRate + 1.0, signalRate);
  for (auto& channel : audio)
    channel.resize(c.frames);
  // Only the last channel differs, which UnequalLengths uses to make it one frame longer.
  if (c.lastChannelFrames > 0)
    audio.back().resize(c.lastChannelFrames);

  LearnAnalyzer analyzer;
  const Outcome outcome = analyse(analyzer, audio, c.rate);
  // Accepted inputs are only required to reach the done stage; success of the analysis itself is
  // not asserted.
  if (c.accepted)
  {
    EXPECT_EQ(outcome.stage, kStageDone);
    EXPECT_TRUE(audio.empty()) << "the analyzer took the audio over";
  }
  else
  {
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.failure, 5);
    EXPECT_EQ(outcome.stage, kStageIdle);
    EXPECT_EQ(audio.size(), std::size_t(c.channels)) << "the audio stays with the caller";
  }
}

// The cases bracket the limits: 22050 frames at 44100 Hz pass and 22049 fail, seven channels pass
// and eight fail, unequal lengths and rate 0 fail, and both 8 kHz lengths pass whether or not the
// last block is partial.
INSTANTIATE_TEST_SUITE_P(Table, InputChecks,
                         testing::Values(InputCase{"HalfSecond", 2, 22050, 44100, 0, true},
                                         InputCase{"OneFrameShort", 2, 22049, 44100, 0, false},
                                         InputCase{"Mono", 1, 22050, 44100, 0, true},
                                         InputCase{"SevenChannels", 7, 22050, 44100, 0, true},
                                         InputCase{"EightChannels", 8, 22050, 44100, 0, false},
                                         InputCase{"UnequalLengths", 2, 22050, 44100, 22051, false},
                                         InputCase{"RateZero", 2, 22050, 0, 0, false},
                                         InputCase{"PartialLastBlockAt8k", 2, 4097, 8000, 0, true},
                                         InputCase{"ExactBlockAt8k", 2, 4096, 8000, 0, true}),
                         [](const auto& info) { return info.param.name; });

// A stereo-configured analyzer turned away from a mono track with code 5, the track left unmoved.
TEST(InputChecks, ChannelCountMustMatchTheConfiguredOne)
{
  LearnAnalyzer analyzer;
  analyzer.setChannelCount(2);
  Channels mono = test_signals::sine(1, 1000.0, -20.0, 1.0, 44100);
  EXPECT_FALSE(analyzer.runOfflineLearn(std::move(mono), nullptr, 0));
  EXPECT_EQ(analyzer.mOfflineFailure, 5);
  EXPECT_EQ(mono.size(), 1u);
}

TEST(Normalisation, BringsTheTrackToMinus24LUFS)
{
  LearnAnalyzer analyzer;
  Channels audio = test_signals::sine(2, 1000.0, -18.0, 5.0, 48000);
  const Outcome outcome = analyse(analyzer, audio, 48000);
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(outcome.failure, 0);
  // The test expects the stereo tone to measure about -18 LUFS, so the gain down to -24 is about
  // -6 dB; 0.1 dB allows for the meter's reading of the tone.
  EXPECT_NEAR(analyzer.mInputNormalizationDB.load(), -6.0, 0.1);
}

// Silence: the +30 dB cap, every band at the -70 floor (a tie won by band 0), no high-pass,
// and every correction held at the 12 dB limit.
TEST(Normalisation, SilenceIsBoostedByTheCapAndEveryBandReadsTheFloor)
{
  LearnAnalyzer analyzer;
  Channels audio(2, std::vector<double>(48000 * 2, 0.0));
  const Outcome outcome = analyse(analyzer, audio, 48000);
  EXPECT_TRUE(outcome.succeeded);
  // The cap holds exactly, hence the 1e-9 tolerance.
  EXPECT_NEAR(analyzer.mInputNormalizationDB.load(), 30.0, 1e-9);
  EXPECT_EQ(analyzer.getReferenceBandIndex(), 0);
  EXPECT_EQ(analyzer.getHighPassFrequency(), -1.0);
  EXPECT_EQ(analyzer.getDominantFrequency(), 0.0);
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
  {
    EXPECT_EQ(analyzer.getFlatBandLoudness(b), -70.0) << b;
    EXPECT_EQ(analyzer.getBandGain(b), 12.0) << b;
  }
}

// Every band's frequency lies at or below a high-pass corner of 6400 Hz or more, so under the rule
// of FlatBands no band is eligible as reference; the pass runs to done yet fails with code 5 and
// leaves every gain at 0.
TEST(ReferenceBand, HighToneLeavesNoEligibleBand)
{
  LearnAnalyzer analyzer;
  Channels audio = test_signals::sine(2, 8000.0, -20.0, 2.0, 44100);
  const Outcome outcome = analyse(analyzer, audio, 44100);
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.failure, 5);
  EXPECT_EQ(outcome.stage, kStageDone);
  EXPECT_EQ(analyzer.getReferenceBandIndex(), -1);
  EXPECT_GE(analyzer.getHighPassFrequency(), 6400.0);
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
    EXPECT_EQ(analyzer.getBandGain(b), 0.0);
}

struct Figures
{
  bool succeeded;
  double normalisationDB;
  int reference;
  double highPassHz;
  std::array<double, LearnAnalyzer::kNumBands> bandLUFS, bandGainDB;

  // Defaulted equality compares every field exactly, so the doubles must agree bit for bit and a
  // NaN anywhere makes two Figures unequal.
  bool operator==(const Figures&) const = default;
};

Figures figuresOf(LearnAnalyzer& analyzer, bool succeeded)
{
  Figures f{succeeded,
            analyzer.mInputNormalizationDB.load(),
            analyzer.getReferenceBandIndex(),
            analyzer.getHighPassFrequency(),
            {},
            {}};
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
  {
    f.bandLUFS[b] = analyzer.getFlatBandLoudness(b);
    f.bandGainDB[b] = analyzer.getBandGain(b);
  }
  return f;
}

struct CaptureCase
{
  const char* name;
  int channels;
  int rate;
  double seconds; // not a whole number of chunks, blocks or FFT frames
};

class CapturedTrack : public testing::TestWithParam<CaptureCase>
{
};

// The capture hands the analyzer its float chunks in place; the figures must be exactly those
// of the same samples handed over as planar doubles.
TEST_P(CapturedTrack, IsAnalysedExactlyAsTheSameSamplesInPlanarChannels)
{
  const CaptureCase& c = GetParam();
  Channels planar(static_cast<std::size_t>(c.channels));
  // The channels start empty; appendSine fills each of the c.channels with the tone.
  test_signals::appendSine(planar, 150.0, -14.0, c.seconds, c.rate);
  const std::vector<double> noise = test_signals::whiteNoise(planar[0].size(), 0.2, 7);
  CapturedAudio captured;
  CaptureSlot slot{};
  slot.sampleRate = static_cast<uint32_t>(c.rate);
  slot.channels = static_cast<uint32_t>(c.channels);
  slot.hasAudio = true;
  // The track is cut into chunks of CaptureSlot::kFrames, the last one shorter; the same slot is
  // refilled for each chunk.
  for (std::size_t start = 0; start < noise.size(); start += CaptureSlot::kFrames)
  {
    slot.frames =
        static_cast<uint32_t>(std::min<std::size_t>(CaptureSlot::kFrames, noise.size() - start));
    for (int ch = 0; ch < c.channels; ++ch)
      for (uint32_t i = 0; i < slot.frames; ++i)
      {
        double& sample = planar[static_cast<std::size_t>(ch)][start + i];
        // Noise is added on channel 0 and subtracted elsewhere so channels differ; rounding
        // through float makes the planar copy hold exactly the value the float slot stores.
        sample = static_cast<float>(sample + (ch == 0 ? noise[start + i] : -noise[start + i]));
        slot.samples[ch][i] = sample;
      }
    captured.append(slot, c.channels);
  }

  LearnAnalyzer fromCapture, fromPlanar;
  for (LearnAnalyzer* analyzer : {&fromCapture, &fromPlanar})
  {
    analyzer->setChannelCount(c.channels);
    analyzer->setSampleRate(c.rate);
  }
  // The capture is passed as an lvalue, and the check below confirms it still holds every frame
  // afterwards.
  const bool capturedSucceeded = fromCapture.runOfflineLearn(captured, nullptr, 0);
  const bool planarSucceeded = fromPlanar.runOfflineLearn(std::move(planar), nullptr, 0);
  EXPECT_TRUE(capturedSucceeded);
  EXPECT_EQ(captured.frames(), noise.size()) << "the capture stays with its owner";
  // Exact equality, not a tolerance: both inputs must give the same figures.
  EXPECT_TRUE(figuresOf(fromCapture, capturedSucceeded) == figuresOf(fromPlanar, planarSucceeded));
}

INSTANTIATE_TEST_SUITE_P(Table, CapturedTrack,
                         testing::Values(CaptureCase{"Stereo44k", 2, 44100, 2.3},
                                         CaptureCase{"Mono48k", 1, 48000, 1.7},
                                         CaptureCase{"Stereo96k", 2, 96000, 1.2}),
                         [](const auto& info) { return info.param.name; });

struct ToneCase
{
  const char* name;
  int rate;
  double frequency;
};

class FlatBands : public testing::TestWithParam<ToneCase>
{
};

// A steady tone's loudness through a filter is its loudness plus the filter's gain at the tone.
// On a track normalised to -24 LUFS each flat band therefore reads -24 LUFS plus the gains of
// the high-pass in front and of the band's own isolating filter at the tone, every other band
// playing flat; the reference is the loudest band above the high-pass corner. The second
// channel is quieter, and the track runs over many blocks.
TEST_P(FlatBands, ReadTheToneThroughTheHighPassAndTheBandsIsolatingFilter)
{
  using cookbook_response::cookbook;
  using cookbook_response::magnitudeAt;
  // The filter type, frequency and Q the test takes as each band's isolating filter, in band
  // order.
  struct Isolation
  {
    int type;
    double frequency;
    double q;
  };
  constexpr Isolation kIsolation[LearnAnalyzer::kNumBands] = {
      {kLowPass, 200, 0.7},   {kBandPass, 400, 0.5},  {kBandPass, 800, 0.5},
      {kBandPass, 1600, 0.5}, {kBandPass, 3200, 0.5}, {kHighPass, 6400, 0.7}};
  const ToneCase& c = GetParam();
  Channels audio = test_signals::sine(2, c.frequency, -20.0, 3.0, c.rate);
  for (double& sample : audio[1])
    sample *= 0.5;
  LearnAnalyzer analyzer;
  ASSERT_TRUE(analyse(analyzer, audio, c.rate).succeeded);

  const double highPassHz = analyzer.getHighPassFrequency();
  // A corner below 0 means no high-pass, so it contributes no gain.
  const double highPassGain =
      highPassHz < 0
          ? 1.0
          : magnitudeAt(cookbook(kHighPass, c.rate, highPassHz, 0.7, 0.0), c.frequency, c.rate);
  int loudest = -1;
  double loudestLUFS = 0.0;
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
  {
    const Isolation& band = kIsolation[b];
    const double bandGain =
        magnitudeAt(cookbook(band.type, c.rate, band.frequency, band.q, 0.0), c.frequency, c.rate);
    // Magnitudes multiply, so their decibels add to -24; a combined magnitude of 0.5 gives -24 +
    // 20·log10(0.5) ≈ -30.02 LUFS.
    const double expected = -24.0 + 20.0 * std::log10(highPassGain * bandGain);
    // Readings far down are only held under -55, since near the -70 floor they no longer follow
    // the filter response.
    if (expected > -60.0)
      EXPECT_NEAR(analyzer.getFlatBandLoudness(b), expected, 0.05) << "band " << b;
    else
      EXPECT_LT(analyzer.getFlatBandLoudness(b), -55.0) << "band " << b;
    const bool eligible = highPassHz < 0 || band.frequency > highPassHz;
    // Strict comparison lets the earliest band win a tie, as band 0 does in silence.
    if (eligible && (loudest < 0 || expected > loudestLUFS))
    {
      loudest = b;
      loudestLUFS = expected;
    }
  }
  EXPECT_EQ(analyzer.getReferenceBandIndex(), loudest);
}

INSTANTIATE_TEST_SUITE_P(Table, FlatBands,
                         testing::Values(ToneCase{"Deep44k", 44100, 80.0},
                                         ToneCase{"Low44k", 44100, 150.0},
                                         ToneCase{"Low48k", 48000, 250.0},
                                         ToneCase{"Mid96k", 96000, 1000.0},
                                         ToneCase{"High48k", 48000, 5000.0}),
                         [](const auto& info) { return info.param.name; });

TEST(Getters, OutOfRangeBandsAnswerSentinels)
{
  LearnAnalyzer analyzer;
  // -1 and 6 fall just outside the band range on either side.
  for (int band : {-1, 6})
  {
    EXPECT_EQ(analyzer.getFlatBandLoudness(band), -100.0);
    EXPECT_EQ(analyzer.getBandTarget(band), -100.0);
    EXPECT_EQ(analyzer.getBandGain(band), 0.0);
  }
  const double targets[LearnAnalyzer::kNumBands] = {-27, -32, -33, -34, -34, -36};
  for (int band = 0; band < LearnAnalyzer::kNumBands; ++band)
    EXPECT_EQ(analyzer.getBandTarget(band), targets[band]) << band;
  EXPECT_EQ(analyzer.timeoutSeconds(), 30);
  // 30 Hz is the corner reported before any pass has set one.
  EXPECT_EQ(analyzer.getHighPassFrequency(), 30.0) << "before any spectral pass";
  EXPECT_EQ(analyzer.getReferenceBandIndex(), -1);
}

TEST(Cancellation, StaleGenerationAtTheStartKeepsTheAudioWithTheCaller)
{
  LearnAnalyzer analyzer;
  // The counter already differs from the expected 7, so the pass is turned away before it starts,
  // code 5, audio kept.
  const std::atomic<std::uint64_t> generation{8};
  Channels audio = test_signals::sine(2, 1000.0, -20.0, 1.0, 44100);
  const Outcome outcome = analyse(analyzer, audio, 44100, &generation, 7);
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.failure, 5);
  EXPECT_EQ(outcome.stage, kStageIdle);
  EXPECT_EQ(audio.size(), 2u);
}

TEST(Cancellation, ZeroTimeoutEndsTheWholeTrackMeasurement)
{
  LearnAnalyzer analyzer;
  // A zero time-out ends the pass during the whole-track measurement, before the analysis proper:
  // code 4, stage idle.
  analyzer.setTimeout(true, 0);
  Channels audio = test_signals::sine(2, 1000.0, -20.0, 1.0, 44100);
  const Outcome outcome = analyse(analyzer, audio, 44100);
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.failure, 4);
  EXPECT_EQ(outcome.stage, kStageIdle);
}

// Planar channels that hold the pass up once, when it begins reading the track for the second
// time: after the whole-track measurement, inside the analysis proper.
class StallingTrack : public LearnAudio
{
public:
  StallingTrack(Channels channels, std::chrono::milliseconds stall)
      : mChannels(std::move(channels)), mStall(stall)
  {
  }
  int channels() const override { return static_cast<int>(mChannels.size()); }
  std::size_t frames() const override { return mChannels.front().size(); }
  void read(int channel, std::size_t start, int count, double gain, double* out) const override
  {
    // Short-circuiting counts only channel-0 reads from frame 0; the second such read stalls,
    // once.
    if (channel == 0 && start == 0 && ++mReadsFromTheStart == 2)
      std::this_thread::sleep_for(mStall);
    const double* samples = mChannels[static_cast<std::size_t>(channel)].data() + start;
    for (int i = 0; i < count; ++i)
      out[i] = samples[i] * gain;
  }

private:
  Channels mChannels;
  std::chrono::milliseconds mStall;
  // mutable because read is const.
  mutable int mReadsFromTheStart = 0;
};

// A time-out that the whole-track measurement did not see ends the analysis proper at its next
// check: the message, stage 5 and code 4, not the code 5 of a pass without a reference.
TEST(Cancellation, TimeOutInsideTheWorkerGivesCodeFour)
{
  LearnAnalyzer analyzer;
  analyzer.setChannelCount(2);
  analyzer.setSampleRate(44100);
  // The 1 s limit is exceeded by the 1200 ms stall, which falls after the whole-track measurement
  // has passed its check.
  analyzer.setTimeout(true, 1);
  const StallingTrack track(test_signals::sine(2, 1000.0, -20.0, 1.0, 44100),
                            std::chrono::milliseconds(1200));
  // Captured so the printed message can be compared exactly.
  testing::internal::CaptureStdout();
  const bool succeeded = analyzer.runOfflineLearn(track, nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Learning cancelled or timed out\n");
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(analyzer.mOfflineFailure, 4);
  // The analysis proper had started, so the stage is done here, unlike the idle stage of a zero
  // time-out.
  EXPECT_EQ(analyzer.getLearnStage(), kStageDone);
}

// Planar channels that move the generation on when the given sweep over the track (1: the
// whole-track measurement, 2: the spectrum, 3: the first band, 4: the later bands, 5: the first
// correction) reads past its middle, and count the frames read after that.
class GenerationMovingTrack : public LearnAudio
{
public:
  GenerationMovingTrack(Channels channels, int sweep, std::atomic<std::uint64_t>& generation)
      : mChannels(std::move(channels)), mSweep(sweep), mGeneration(generation)
  {
  }
  int channels() const override { return static_cast<int>(mChannels.size()); }
  std::size_t frames() const override { return mChannels.front().size(); }
  void read(int channel, std::size_t start, int count, double gain, double* out) const override
  {
    if (channel == 0)
    {
      // Each channel-0 read from frame 0 starts a new sweep in this count.
      if (start == 0)
        ++mSweepsStarted;
      // Once moved, every channel-0 frame read afterwards is counted.
      if (mMoved)
        mFramesReadAfterwards += static_cast<std::size_t>(count);
      else if (mSweepsStarted == mSweep && start >= frames() / 2)
      {
        mGeneration.fetch_add(1);
        mMoved = true;
      }
    }
    const double* samples = mChannels[static_cast<std::size_t>(channel)].data() + start;
    for (int i = 0; i < count; ++i)
      out[i] = samples[i] * gain;
  }
  bool moved() const { return mMoved; }
  std::size_t framesReadAfterwards() const { return mFramesReadAfterwards; }

private:
  Channels mChannels;
  int mSweep;
  // A reference to the caller's counter, which must outlive the track, as it does in
  // CancelInSweep.
  std::atomic<std::uint64_t>& mGeneration;
  mutable int mSweepsStarted = 0;
  mutable bool mMoved = false;
  mutable std::size_t mFramesReadAfterwards = 0;
};

// A pass over a tone in noise whose generation moves on halfway through the given sweep, and
// what it printed.
struct Cancelled
{
  Outcome outcome;
  bool moved;
  std::size_t framesReadAfterwards;
  std::string printed;
};

Cancelled CancelInSweep(int sweep)
{
  // Starting at 1 and expected as 1, a single fetch_add by the track makes the generation stale.
  std::atomic<std::uint64_t> generation{1};
  Channels audio = test_signals::sine(2, 300.0, -20.0, 10.0, 48000);
  const std::vector<double> noise = test_signals::whiteNoise(audio[0].size(), 0.1, 3);
  // Noise only on channel 0 makes the channels differ.
  for (std::size_t i = 0; i < noise.size(); ++i)
    audio[0][i] += noise[i];
  const GenerationMovingTrack track(std::move(audio), sweep, generation);
  LearnAnalyzer analyzer;
  analyzer.setChannelCount(2);
  analyzer.setSampleRate(48000);
  testing::internal::CaptureStdout();
  const bool succeeded = analyzer.runOfflineLearn(track, &generation, 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  return {{succeeded, analyzer.mOfflineFailure, analyzer.getLearnStage()},
          track.moved(),
          track.framesReadAfterwards(),
          printed};
}

class CancelledSweep : public testing::TestWithParam<int>
{
};

// Whichever sweep is running, a new generation ends the analysis within the block it reads.
TEST_P(CancelledSweep, EndsWithinOneBlock)
{
  const Cancelled cancelled = CancelInSweep(GetParam());
  // A false here means the track was swept fewer times than the parameter asks.
  ASSERT_TRUE(cancelled.moved) << "the track has fewer sweeps";
  EXPECT_FALSE(cancelled.outcome.succeeded);
  // Frames read on channel 0 after the move must not exceed one block.
  EXPECT_LE(cancelled.framesReadAfterwards, static_cast<std::size_t>(LearnAnalyzer::kBlockFrames));
}

// Moved while the whole-track measurement reads the track, the pass ends before the analysis
// proper: code 0.
TEST(Cancellation, NewGenerationDuringTheWholeTrackMeasurementGivesCodeZero)
{
  const Cancelled cancelled = CancelInSweep(1);
  ASSERT_TRUE(cancelled.moved);
  EXPECT_FALSE(cancelled.outcome.succeeded);
  EXPECT_EQ(cancelled.outcome.failure, 0);
  EXPECT_EQ(cancelled.outcome.stage, kStageIdle);
}

// Moved while the spectrum, the analysis proper's first sweep, reads the track: code 5 and the
// message.
TEST(Cancellation, NewGenerationInsideTheWorkerGivesCodeFiveAndTheMessage)
{
  const Cancelled cancelled = CancelInSweep(2);
  ASSERT_TRUE(cancelled.moved);
  EXPECT_FALSE(cancelled.outcome.succeeded);
  EXPECT_EQ(cancelled.outcome.failure, 5);
  EXPECT_EQ(cancelled.outcome.stage, kStageDone);
  EXPECT_EQ(cancelled.printed, "Learning cancelled or timed out\n");
}

// One case per sweep that GenerationMovingTrack numbers.
INSTANTIATE_TEST_SUITE_P(Sweeps, CancelledSweep, testing::Values(1, 2, 3, 4, 5));
} // namespace
