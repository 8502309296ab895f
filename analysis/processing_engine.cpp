#include "analysis/processing_engine.h"

#include "analysis/capture_worker.h"
#include "analysis/learn_analyzer.h"
#include "analysis/source_classes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

namespace
{
constexpr double kSilentPeakDB = -std::numeric_limits<double>::infinity();

bool IsSource(int source)
{
  return source >= 0 && source < kNumSources;
}

// 20·log10 of the block's largest absolute sample; -inf for silence or any non-finite sample.
// The scan runs on the audio thread for every learn block, so it compares the magnitudes' bit
// patterns as integers, without a branch per sample: for non-negative doubles the integer
// order is the numeric order, and infinity and every NaN lie above the largest finite value.
double BlockPeakDB(const double* const* channels, int numChannels, int frames) STAVEMARK_NONBLOCKING
{
  constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFFull;
  constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000ull;
  if (channels == nullptr || frames <= 0)
    return kSilentPeakDB;
  std::uint64_t largest = 0;
  for (int c = 0; c < numChannels; ++c)
  {
    if (channels[c] == nullptr)
      continue;
    for (int i = 0; i < frames; ++i)
      largest = std::max(largest, std::bit_cast<std::uint64_t>(channels[c][i]) & kMagnitudeBits);
  }
  if (largest >= kInfinityBits)
    return kSilentPeakDB;
  const double peak = std::bit_cast<double>(largest);
  return peak > 0.0 ? 20.0 * std::log10(peak) : kSilentPeakDB;
}
} // namespace

ProcessingEngine::ProcessingEngine()
  : mAnalyzer(std::make_unique<LearnAnalyzer>()), mCaptureWorker(std::make_unique<CaptureWorker>())
{
}

// The worker goes first: it stops and joins its thread.
ProcessingEngine::~ProcessingEngine()
{
  mCaptureWorker.reset();
}

void ProcessingEngine::setChannelCount(int channels)
{
  if (channels == mNumChannels)
    return;
  mNumChannels = channels;
  if (!mHasResult.load())
    resetLearn();
}

void ProcessingEngine::setSampleRate(int sampleRate)
{
  if (sampleRate == mSampleRate)
    return;
  mSampleRate = sampleRate;
  if (!mHasResult.load())
    resetLearn();
}

void ProcessingEngine::resetLearn()
{
  mCaptureWorker->resetCapture(mSampleRate, mNumChannels);
  mCaptureStatus.store(kCaptureIdle);
  mLastBandIndex.store(-1);
  mLastBandLUFS.store(-100.0);
  mResultInvalid.store(false);
  mHasResult.store(false);
  mComputedGainDB.exchange(0.0);
  mResult = LearnResult{};
}

void ProcessingEngine::setGainLimit(double limitDB)
{
  mGainLimitDB = limitDB > 0.0 ? limitDB : 0.0;
  mAnalyzer->setGainLimit(mGainLimitDB);
  if (mHasResult.load())
    recomputeGain();
}

void ProcessingEngine::setLearnThreshold(double thresholdDB)
{
  mLearnThresholdDB = std::isfinite(thresholdDB) ? std::clamp(thresholdDB, -70.0, -10.0) : -50.0;
}

bool ProcessingEngine::setTrackType(int source)
{
  mPreferredSource = IsSource(source) ? source : -1;
  if (!mHasResult.load())
    return false;
  const int chosen = IsSource(source) ? source : mResult.detectedSource;
  if (chosen == mResult.source)
    return false;
  installSource(chosen);
  recomputeGain();
  return true;
}

void ProcessingEngine::installSource(int source)
{
  mResult.source = source;
  mResult.sourceBoostDB = SourceBoostForClass(source);
}

void ProcessingEngine::processLearnBlock(const double* const* channels, int frames, bool playing)
{
  if (mHasResult.load())
    return;
  const double peakDB = BlockPeakDB(channels, mNumChannels, frames);
  mCaptureWorker->pushBlock(channels, frames, playing, peakDB, mLearnThresholdDB);
  collectOfflineResult();
}

void ProcessingEngine::collectOfflineResult()
{
  if (mHasResult.load())
    return;
  CaptureStage stage = kCaptureIdle;
  if (!mCaptureWorker->hasFailed())
  {
    if (mCaptureWorker->isClosed())
      stage = kCaptureClosed;
    else if (mCaptureWorker->capturedSeconds() > 0.0)
      stage = kCaptureRunning;
  }
  mCaptureStatus.store(stage);

  OfflineAnalysisResult taken;
  if (!mCaptureWorker->takeResult(taken))
    return;

  const int band = taken.referenceBandIndex;
  const double bandLUFS = band >= 0 && band <= 5 ? taken.bandLUFS[band] : -100.0;
  const bool bandUsable = band >= 0 && band <= 5 && std::isfinite(bandLUFS) && bandLUFS > -100.0 && bandLUFS <= 30.0;
  const bool normalizationUsable = std::isfinite(taken.inputNormalizationDB) &&
                                   std::abs(taken.inputNormalizationDB) <= 120.0;
  // A result that a saved state could not restore is not installed either.
  const bool momentaryUsable = std::isfinite(taken.momentaryLUFS) && taken.momentaryLUFS >= -100.0 &&
                               taken.momentaryLUFS <= 30.0;
  mCaptureStatus.store(kCaptureResult);
  mLastBandIndex.store(band);
  mLastBandLUFS.store(bandLUFS);
  const bool usable = bandUsable && normalizationUsable && momentaryUsable;
  mResultInvalid.store(!usable);
  if (!usable)
    return;

  mResult.referenceBandIndex = band;
  mResult.referenceBandLUFS = bandLUFS;
  mResult.inputNormalizationDB = taken.inputNormalizationDB;
  mResult.momentaryLUFS = taken.momentaryLUFS;
  mResult.detectedSource = ClassifySource(taken.features);
  installSource(mPreferredSource >= 0 ? mPreferredSource : mResult.detectedSource);
  recomputeGain();
  mHasResult.store(true);
}

void ProcessingEngine::getLearnResult(LearnResult& result) const
{
  result = mResult;
}

bool ProcessingEngine::restoreLearnResult(const LearnResult& result, double outputTargetLUFS)
{
  if (!IsLearnResultValid(result) || !std::isfinite(outputTargetLUFS))
    return false;
  mCaptureWorker->resetCapture(mSampleRate, mNumChannels);
  mResult = result;
  installSource(result.source); // the table's boost, not the stored one
  mOutputTargetLUFS = outputTargetLUFS;
  mCaptureStatus.store(kCaptureResult);
  mLastBandIndex.store(result.referenceBandIndex);
  mLastBandLUFS.store(result.referenceBandLUFS);
  mResultInvalid.store(false);
  mHasResult.store(true);
  recomputeGain();
  return true;
}

void ProcessingEngine::getCaptureProgress(CaptureProgress& progress) const
{
  progress = mCaptureWorker->progress();
}

void ProcessingEngine::recomputeGain()
{
  const int band = mResult.referenceBandIndex;
  const double bandTargetLUFS =
    band >= 0 && band < LearnAnalyzer::kNumBands ? mAnalyzer->getBandTarget(band) : -100.0;
  mComputedGainDB.exchange(LearnedGainDB(
    LearnedGainInputsFor(mResult, bandTargetLUFS, mOutputTargetLUFS, mGainLimitDB)));
}
