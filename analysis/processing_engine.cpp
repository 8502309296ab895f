/*
 * Drives one instance's learning: blocks go to the capture worker until a usable result is
 * installed, and are ignored from then on. Each taken analysis becomes a LearnResult; a valid one
 * gets the preferred source when one is set, otherwise the detected one. recomputeGain turns that
 * result, the band target, the output target and the limit into mComputedGainDB, and runs again
 * whenever the source or the limit changes while a result is held.
 */
#include "analysis/processing_engine.h"

#include "analysis/capture_worker.h"
#include "analysis/learn_analyzer.h"
#include "analysis/source_classes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Valid sources run from 0 to kNumSources - 1.
bool IsSource(int source)
{
  return source >= 0 && source < kNumSources;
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
  // With a result held, the format change keeps it and does not restart the capture.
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
  // A negative or NaN limit becomes 0, since NaN > 0 is false.
  mGainLimitDB = limitDB > 0.0 ? limitDB : 0.0;
  mAnalyzer->setGainLimit(mGainLimitDB);
  if (mHasResult.load())
    recomputeGain();
}

void ProcessingEngine::setLearnThreshold(double thresholdDB)
{
  mLearnThresholdDB = std::isfinite(thresholdDB) ? std::clamp(thresholdDB, -70.0, -10.0) : -50.0;
}

void ProcessingEngine::setRenderingOffline(bool offline)
{
  mCaptureWorker->setRenderingOffline(offline);
}

bool ProcessingEngine::setTrackType(int source)
{
  // Stored even without a result, so collectOfflineResult applies it to the next one.
  mPreferredSource = IsSource(source) ? source : -1;
  if (!mHasResult.load())
    return false;
  // An invalid source falls back to the detected one: with source 3 chosen over detected 5,
  // setTrackType(-1) installs 5 and returns true.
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
  mCaptureWorker->pushBlock(channels, frames, playing, mLearnThresholdDB);
  collectOfflineResult();
}

void ProcessingEngine::collectOfflineResult()
{
  if (mHasResult.load())
    return;
  CaptureStage stage = kCaptureIdle;
  // A failed worker reports idle; otherwise closed outranks running, and running needs some
  // captured time.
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

  // The worker has already failed any capture whose result this refuses; the check stays
  // beside the install it protects.
  const LearnResult learned = LearnResultFrom(taken);
  const bool usable = IsLearnResultValid(learned);
  // The status and band readings are published even for an unusable result; mHasResult stays
  // false, so later blocks still reach the worker.
  mCaptureStatus.store(kCaptureResult);
  mLastBandIndex.store(learned.referenceBandIndex);
  mLastBandLUFS.store(learned.referenceBandLUFS);
  mResultInvalid.store(!usable);
  if (!usable)
    return;

  mResult = learned;
  installSource(mPreferredSource >= 0 ? mPreferredSource : learned.detectedSource);
  recomputeGain();
  // Set last, so the gain is already computed when the flag turns true.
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
  // Drops any capture in progress before the saved result takes over.
  mCaptureWorker->resetCapture(mSampleRate, mNumChannels);
  mResult = result;
  installSource(result.source); // the table's boost, not the stored one
  mOutputTargetLUFS = outputTargetLUFS;
  mCaptureStatus.store(kCaptureResult);
  mLastBandIndex.store(result.referenceBandIndex);
  mLastBandLUFS.store(result.referenceBandLUFS);
  mResultInvalid.store(false);
  mHasResult.store(true);
  // Runs after the output target is stored, since the gain depends on it.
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
  // A band outside the analyzer's bands gives a -100 LUFS target.
  const double bandTargetLUFS =
    band >= 0 && band < LearnAnalyzer::kNumBands ? mAnalyzer->getBandTarget(band) : -100.0;
  mComputedGainDB.exchange(LearnedGainDB(
    LearnedGainInputsFor(mResult, bandTargetLUFS, mOutputTargetLUFS, mGainLimitDB)));
}
