#include "analysis/learn_analyzer.h"

#include "analysis/learn_rules.h"
#include "platform/wdl_fft.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace
{
constexpr double kLinearToDB = 8.685889638065037;
constexpr int kMaxAnalysedChannels = 7;
constexpr double kHighPassQ = 0.7;
constexpr int kInitialHighPassHz = 30;

std::once_flag gFftTablesOnce;

// Drops the caller's generation counter however the pass ends.
class GenerationCounterRelease
{
public:
  explicit GenerationCounterRelease(const std::atomic<std::uint64_t>*& counter) : mCounter(counter)
  {
  }
  ~GenerationCounterRelease() { mCounter = nullptr; }

private:
  const std::atomic<std::uint64_t>*& mCounter;
};
} // namespace

LearnAnalyzer::LearnAnalyzer()
{
  std::call_once(gFftTablesOnce, WDL_fft_init);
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

bool LearnAnalyzer::runOfflineLearn(Audio&& audio,
                                    const std::atomic<std::uint64_t>* generationCounter,
                                    std::uint64_t expectedGeneration)
{
  reset();
  mOfflineFailure = 5;

  if (mSampleRate < 1 || mChannels < 1 || mChannels > kMaxAnalysedChannels || audio.empty() ||
      audio.size() != static_cast<std::size_t>(mChannels))
    return false;
  const std::size_t frames = audio.front().size();
  const auto shortest = static_cast<std::size_t>(mSampleRate * 0.5);
  if (frames < shortest || frames > static_cast<std::size_t>(INT_MAX))
    return false;
  if (std::any_of(audio.begin(), audio.end(),
                  [frames](const auto& c) { return c.size() != frames; }))
    return false;

  mGenerationCounter = generationCounter;
  mExpectedGeneration = expectedGeneration;
  GenerationCounterRelease release(mGenerationCounter);
  if (isStale())
    return false;

  mStartTime = std::chrono::steady_clock::now();
  mAudioLearned = std::move(audio);
  assignDataToPtr(&mAudioLearned);

  if (!measureWholeTrack())
  {
    mOfflineFailure = isStale() ? 0 : 4;
    return false;
  }

  learnWorker();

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

void LearnAnalyzer::learnWorker()
{
  if (isStale())
  {
    setLearnState(kStageIdle);
    return;
  }
  if (!normaliseLearnedAudio())
    return;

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

  const bool finished = measureFlatBands(flat) && !isCancelled() && correctBands(flat);
  if (!finished)
    std::cout << "Learning cancelled or timed out" << std::endl;
  setLearnState(kStageDone);
}

bool LearnAnalyzer::normaliseLearnedAudio()
{
  const double gain = mOfflineGain;
  mInputNormalizationDB.exchange(std::log(std::max(std::abs(gain), 1e-9)) * kLinearToDB);

  if (mAudioLearned.empty() || mAudioLearned.front().empty())
  {
    std::cerr << "ERROR: mAudioLearned is empty in learnWorker" << std::endl;
    return false;
  }
  assignDataToPtr(&mAudioLearned);
  const int channels = std::min(mChannels, kMaxChannelPointers);
  if (std::any_of(mChannelPointers.begin(), mChannelPointers.begin() + channels,
                  [](const double* p) { return p == nullptr; }))
  {
    std::cerr << "ERROR: Invalid channel pointers after assignDataToPtr" << std::endl;
    return false;
  }

  const std::size_t frames = mAudioLearned.front().size();
  for (int c = 0; c < channels; ++c)
  {
    double* samples = mChannelPointers[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < frames; ++i)
      samples[i] *= gain;
  }
  return true;
}

bool LearnAnalyzer::measureFlatBands(BandLoudness& flat)
{
  for (int b = 0; b < kNumBands; ++b)
  {
    if (isCancelled())
      return false;
    {
      std::lock_guard lock(mMutex);
      configureBands();
    }
    flat[b] = measureBandStreaming(b);
  }
  return true;
}

// Chooses the reference band, then measures each correction through those already found,
// starting at the band nearest the track's dominant frequency.
bool LearnAnalyzer::correctBands(const BandLoudness& flat)
{
  const double highPassHz = getHighPassFrequency();
  const int reference = learn_rules::ChooseReferenceBand(flat, highPassHz);
  const int startBand = learn_rules::CorrectionStartBand(mDominantFrequency);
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
    const double measured = measureBandStreaming(b);
    std::lock_guard lock(mMutex);
    mBandGainDB[b] =
        learn_rules::LimitCorrection(learn_rules::kBandTargetLUFS[b] - measured, mGainLimitDB);
  }
  std::lock_guard lock(mMutex);
  configureBands();
  return true;
}
