/*
 * Runs one offline learning pass over a track on the caller's thread. accepts resets and checks
 * the track, and watchGeneration binds the caller's generation counter. analyse then measures the
 * whole track, and learnWorker steps through the spectrum, the flat band measurement and the band
 * corrections, advancing mLearnState at each stage. Every step polls isCancelled, which is true
 * once the generation moves or the time-out counted from mStartTime runs out. mTrack and
 * mGenerationCounter are borrowed only for the pass, and OnExit guards clear them on every return
 * path.
 */
#include "analysis/learn_analyzer.h"

#include "analysis/learn_rules.h"
#include "platform/dsp/fft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace
{
// Turns a natural logarithm into decibels, e.g. a gain of 2 gives ln 2 × 8.686 ≈ 6.02 dB.
constexpr double kLinearToDB = 8.685889638065037;
// Matches the largest channel map that k_weighting::channelWeight knows; accepts rejects anything
// wider.
constexpr int kMaxAnalysedChannels = 7;
constexpr int kInitialHighPassHz = 30;

// Runs its action however the scope is left.
template <typename Action> class OnExit
{
public:
  // Copying is deleted, so only one destructor runs the action.
  explicit OnExit(Action action) : mAction(action) {}
  ~OnExit() { mAction(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

private:
  Action mAction;
};

// Planar channels of doubles as a track; channels of different lengths have no frames.
class PlanarAudio : public LearnAudio
{
public:
  explicit PlanarAudio(const LearnAnalyzer::Audio& channels) : mChannels(channels) {}

  int channels() const override { return static_cast<int>(mChannels.size()); }
  // A zero-length answer for ragged channels makes accepts treat the track as too short.
  std::size_t frames() const override
  {
    if (mChannels.empty())
      return 0;
    const std::size_t length = mChannels.front().size();
    const bool equal = std::all_of(mChannels.begin(), mChannels.end(),
                                   [length](const auto& c) { return c.size() == length; });
    return equal ? length : 0;
  }
  // There is no bounds check here; the caller keeps start+count within frames().
  void read(int channel, std::size_t start, int count, double gain, double* out) const override
  {
    const double* samples = mChannels[static_cast<std::size_t>(channel)].data() + start;
    for (int i = 0; i < count; ++i)
      out[i] = samples[i] * gain;
  }
  // Gives one hint per 64-byte line (eight doubles). The end is clamped to the channel, so
  // prefetching past the track's end does nothing.
  void prefetch(int channel, std::size_t start, int count) const override
  {
    constexpr std::size_t kLine = 64 / sizeof(double);
    const std::vector<double>& samples = mChannels[static_cast<std::size_t>(channel)];
    const std::size_t end = std::min(start + static_cast<std::size_t>(count), samples.size());
    for (std::size_t i = start; i < end; i += kLine)
      __builtin_prefetch(samples.data() + i);
  }

private:
  // This is only a reference, so the object must not outlive the caller's vectors.
  const LearnAnalyzer::Audio& mChannels;
};
} // namespace

LearnAnalyzer::LearnAnalyzer()
{
  // Runs before reset, so reset sizes mAudioLearned for two channels.
  setChannelCount(2);
  setSampleRate(mSampleRate);
  mHighPass.setQ(kHighPassQ);
  mHighPass.setFrequency(kInitialHighPassHz);
  mHighPass.setEnabled(true);
  reset();
}

LearnAnalyzer::~LearnAnalyzer() = default;

void LearnAnalyzer::setChannelCount(int channels)
{
  mChannels = channels;
  for (FilterBand& band : mBands)
    band.setChannels(channels);
  mHighPass.setChannels(channels);
}

void LearnAnalyzer::setSampleRate(int sampleRate)
{
  mSampleRate = sampleRate;
  configureBands();
}

void LearnAnalyzer::setTimeout(bool enabled, int seconds)
{
  mTimeoutEnabled = enabled;
  mTimeoutSeconds = seconds;
}

void LearnAnalyzer::reset()
{
  setLearnState(kStageIdle);
  // Leaves one empty vector per channel, which also drops any planar track taken over by an
  // earlier pass.
  mAudioLearned.assign(static_cast<std::size_t>(std::max(mChannels, 0)), {});
  std::lock_guard lock(mMutex);
  for (int i = 0; i < kNumBands; ++i)
  {
    mBandGainDB[i] = 0.0;
    mBands[i].setGain(0.0);
    mBands[i].markDirty();
    mFlatBandLUFS[i] = -100.0;
  }
  mHighPass.markDirty();
  mReferenceBandLUFS = -100.0;
  mReferenceBandIndex = -1;
  mInputNormalizationDB.exchange(0.0);
  setLearnState(kStageIdle);
}

bool LearnAnalyzer::isStale() const
{
  // With no counter watched, the pass is never stale.
  return mGenerationCounter && mGenerationCounter->load() != mExpectedGeneration;
}

bool LearnAnalyzer::hasTimedOut() const
{
  return mTimeoutEnabled &&
         std::chrono::steady_clock::now() - mStartTime >= std::chrono::seconds(mTimeoutSeconds);
}

bool LearnAnalyzer::isCancelled() const
{
  return isStale() || hasTimedOut();
}

bool LearnAnalyzer::accepts(const LearnAudio& audio)
{
  reset();
  // Preset so that any rejection below reports code 5.
  mOfflineFailure = 5;
  if (mSampleRate < 1 || mChannels < 1 || mChannels > kMaxAnalysedChannels ||
      audio.channels() != mChannels)
    return false;
  const std::size_t frames = audio.frames();
  // Requires at least half a second of audio, e.g. 22050 frames at 44100 Hz.
  const auto shortest = static_cast<std::size_t>(mSampleRate * 0.5);
  return frames >= shortest && frames <= static_cast<std::size_t>(INT_MAX);
}

bool LearnAnalyzer::watchGeneration(const std::atomic<std::uint64_t>* counter,
                                    std::uint64_t expected)
{
  mGenerationCounter = counter;
  mExpectedGeneration = expected;
  return !isStale();
}

bool LearnAnalyzer::runOfflineLearn(const LearnAudio& audio,
                                    const std::atomic<std::uint64_t>* generationCounter,
                                    std::uint64_t expectedGeneration)
{
  if (!accepts(audio))
    return false;
  // Clears the counter even when watchGeneration fails, so no pointer to it outlives the call.
  const OnExit release([this] { mGenerationCounter = nullptr; });
  return watchGeneration(generationCounter, expectedGeneration) && analyse(audio);
}

bool LearnAnalyzer::runOfflineLearn(Audio&& audio,
                                    const std::atomic<std::uint64_t>* generationCounter,
                                    std::uint64_t expectedGeneration)
{
  // The temporary view ends with this statement; the caller's vectors are moved only after both
  // checks pass.
  if (!accepts(PlanarAudio(audio)))
    return false;
  const OnExit release([this] { mGenerationCounter = nullptr; });
  if (!watchGeneration(generationCounter, expectedGeneration))
    return false;
  mAudioLearned = std::move(audio);
  return analyse(PlanarAudio(mAudioLearned));
}

bool LearnAnalyzer::analyse(const LearnAudio& audio)
{
  // Starting the clock here means the time-out counts only the analysis itself.
  mStartTime = std::chrono::steady_clock::now();
  mTrack = &audio;
  const OnExit forget([this] { mTrack = nullptr; });
  mBlock.assign(static_cast<std::size_t>(mChannels), std::vector<double>(kBlockFrames, 0.0));
  // Points mChannelPointers into mBlock, so every readBlock lands there. The two copies that
  // follow get the same shape.
  assignDataToPtr(&mBlock);
  mBandBlock = mBlock;
  // The track's length stands for "every sample finite"; measureWholeTrack lowers it at the first
  // bad frame.
  mFirstNonFiniteFrame = audio.frames();
  mWeightedBlock = mBlock;

  if (!measureWholeTrack())
  {
    // measureWholeTrack fails only when cancelled, so a pass that is not stale must have timed
    // out.
    mOfflineFailure = isStale() ? 0 : 4;
    return false;
  }

  learnWorker();

  // Read once, so the test and the failure code agree.
  const bool timedOut = hasTimedOut();
  if (!isStale() && !timedOut && getLearnStage() == kStageDone)
  {
    const bool found = mReferenceBandIndex >= 0;
    mOfflineFailure = found ? 0 : 5;
    return found;
  }
  mOfflineFailure = timedOut ? 4 : 5;
  return false;
}

// The track is normalised as it is read, block by block: every measurement after the
// whole-track one sees it multiplied by the normalisation gain.
void LearnAnalyzer::learnWorker()
{
  if (isStale())
  {
    setLearnState(kStageIdle);
    return;
  }
  // The floor keeps the logarithm finite for a zero gain; a gain of 0.5 stores about -6.02 dB.
  mInputNormalizationDB.exchange(std::log(std::max(std::abs(mOfflineGain), 1e-9)) * kLinearToDB);

  setLearnState(kStageSpectrum);
  analyzeSpectrum();

  BandLoudness flat;
  flat.fill(-100.0);
  {
    std::lock_guard lock(mMutex);
    mBandGainDB.fill(0.0);
    configureBands();
  }
  setLearnState(kStageBands);

  // Short-circuits: corrections run only after the flat bands are complete. The stage still
  // reaches Done, and analyse tells a cancelled pass apart by rechecking.
  const bool finished = measureFlatBands(flat) && !isCancelled() && correctBands(flat);
  if (!finished)
    std::cout << "Learning cancelled or timed out" << std::endl;
  setLearnState(kStageDone);
}

// Band by band, the chain's filters carry their state from one pass into the next: the first
// band's pass hears the high-pass from rest and leaves it, and the band's filter, where the
// track's end puts them; every later band's pass starts from there. One sweep measures them all
// (measureBandsTogether) once the end of the first pass is known.
bool LearnAnalyzer::measureFlatBands(BandLoudness& flat)
{
  if (isCancelled())
    return false;
  {
    std::lock_guard lock(mMutex);
    configureBands();
  }
  return replayEndOfFirstBandPass() && !isCancelled() && measureBandsTogether(flat);
}

// Chooses the reference band, then measures each correction through those already found,
// starting at the band nearest the track's dominant frequency.
bool LearnAnalyzer::correctBands(const BandLoudness& flat)
{
  const double highPassHz = getHighPassFrequency();
  const int reference = learn_rules::ChooseReferenceBand(flat, highPassHz);
  const int startBand = learn_rules::CorrectionStartBand(mDominantFrequency);
  // With no reference (-1), every band is skipped below and all gains stay 0.
  const double referenceLUFS = reference >= 0 ? flat[reference] : -100.0;
  {
    std::lock_guard lock(mMutex);
    mReferenceBandLUFS = referenceLUFS;
    mReferenceBandIndex = reference;
    mBandGainDB.fill(0.0);
    mFlatBandLUFS = flat;
    configureBands();
  }

  for (int k = 0; k < kNumBands; ++k)
  {
    // Wraps around the bands, e.g. a start of 3 visits 3, 4, 5, 0, 1, 2.
    const int b = (startBand + k) % kNumBands;
    if (isCancelled())
      return false;
    if (reference < 0 || !learn_rules::IsBandEligible(b, highPassHz) ||
        !learn_rules::IsWithinCorrectionWindow(flat[b], referenceLUFS))
      continue;
    {
      std::lock_guard lock(mMutex);
      configureBands();
    }
    // While every gain is exactly 0, the chain equals the flat measurement, so the flat sweep's
    // meters can be reused.
    const bool firstCorrection =
        std::all_of(mBandGainDB.begin(), mBandGainDB.end(), [](double g) { return g == 0.0; });
    const double measured = firstCorrection ? measureBandAtZeroGains(b) : measureBandStreaming(b);
    std::lock_guard lock(mMutex);
    // Stored under the lock, so setCorrectionGains feeds it into every later band's measurement. A
    // band 6 dB under its target asks for +6 dB before LimitCorrection applies mGainLimitDB.
    mBandGainDB[b] =
        learn_rules::LimitCorrection(learn_rules::kBandTargetLUFS[b] - measured, mGainLimitDB);
  }
  std::lock_guard lock(mMutex);
  // Restores the EQ types and Qs that the measurement passes swapped in.
  configureBands();
  return true;
}
