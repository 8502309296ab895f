#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string_view>

#include "analysis/processing_engine.h"
#include "plugin/brimel_stavemark.h"
#include "plugin/parameter_table.h"

namespace
{

constexpr int kLogicTailSamples = 0xFFFFFF;

// Whole part of a non-negative quantity such as a rate or a duration, saturated to int.
int WholePart(double value)
{
  if (!(value > 0.0))
    return 0;
  return value >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word)
{
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  auto equal = [&](char a, char b) { return lower(a) == lower(b); };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), equal) != text.end();
}

// Stores only a changed value: an unchanged atomic store is still a full fence on the audio
// thread, and most published values stay put from block to block.
template <typename T, typename V>
void StoreIfChanged(std::atomic<T>& member, V value)
{
  if (member.load(std::memory_order_relaxed) != static_cast<T>(value))
    member.store(static_cast<T>(value));
}

// Takes a flag another thread raised. The plain read first spares the audio thread a locked
// exchange in the usual case where nothing was raised.
bool TakeFlag(std::atomic<bool>& flag)
{
  return flag.load(std::memory_order_relaxed) && flag.exchange(false);
}

} // namespace

void BrimelStavemark::ProcessBlock(double** inputs, double** outputs,
                                   int nFrames) STAVEMARK_NONBLOCKING
{
  ApplyPendingGroupPreset();
  const bool playing = GetTransportIsRunning();
  StoreIfChanged(mTransportRunning, playing);
  ++mProcessCallCount;

  const int channels = NOutChansConnected();
  if (channels == 0 || mLastBlockSize == 0 || mLastSampleRate < 1)
  {
    iplug::PassThrough(inputs, outputs, nFrames, channels);
    return;
  }

  // The learn section runs only while this block holds the engine; while a reset or the
  // group monitor holds it, the block only applies the gain.
  const bool inSection = TryEnterEngineSection();
  if (inSection)
  {
    if (channels != mLastChannelCount)
    {
      mLastChannelCount = channels;
      ApplyFormat();
    }
    else if (FormatDiffers())
    {
      ApplyFormat();
    }
    if (mEngine)
    {
      bool statusChanged = InstallRestoredResult();
      statusChanged = ApplyTrackTypeChange() || statusChanged;
      FeedLearn(inputs, nFrames, playing, statusChanged);
    }
  }

  ApplyPendingGain();
  ApplyOutputGain(inputs, outputs, nFrames, channels);

  if (inSection)
    LeaveEngineSection();
}

void BrimelStavemark::OnReset()
{
  // The host sets the format on its own thread. The engine is touched only while holding the
  // engine section; when the audio thread or the monitor holds it, the next block finds the
  // format changed and applies it itself.
  if (!TryEnterEngineSection())
    return;
  if (FormatDiffers() || NOutChansConnected() != mLastChannelCount)
    ApplyFormat();
  LeaveEngineSection();
}

bool BrimelStavemark::FormatDiffers() const
{
  // Rates are compared by their whole part, as recorded, so a fractional rate stays put.
  return GetBlockSize() != mLastBlockSize || WholePart(GetSampleRate()) != mLastSampleRate;
}

void BrimelStavemark::ApplyFormat()
{
  mLastSampleRate = WholePart(GetSampleRate());
  mLastBlockSize = GetBlockSize();
  if (mEngine)
  {
    mEngine->setSampleRate(mLastSampleRate);
    mEngine->setChannelCount(mLastChannelCount);
  }
  // A 30 ms time constant.
  mGainSmoothing = std::exp(-1.0 / std::max(mLastSampleRate * 0.03, 1.0));
  if (ContainsIgnoringCase(GetHostName(), "logic"))
    SetTailSize(kLogicTailSamples);
}

bool BrimelStavemark::TryEnterEngineSection()
{
  return mResetState.tryEnterSection();
}

void BrimelStavemark::LeaveEngineSection()
{
  if (!mResetState.leaveSection())
    return;
  // A reset was requested while the section ran: let go of the learn state for the monitor.
  mLearned = false;
  mRestorePending = false;
  mGroupApplied = false;
  mLearnArmed = false;
  mResetState.releaseToMonitor();
}

bool BrimelStavemark::InstallRestoredResult()
{
  if (!TakeFlag(mRestorePending))
    return false;
  if (!mEngine->restoreLearnResult(mLearnResult.Load(), kOutputTargetLUFS))
  {
    mLearned = false;
    mLearnArmed = true;
    return false;
  }
  mEngineGainDB = mEngine->mComputedGainDB.load();
  const double gainDB =
    std::clamp(GetParam(kOutputGain)->Value(), -kOutputGainLimitDB, kOutputGainLimitDB);
  SetParamValue(kOutputGain, gainDB);
  const double linear = DBToLinear(gainDB);
  mOutputGain.linear = linear;
  mCurrentGainLinear = linear;  // the restored gain is in force at once, without a glide
  if (!mOutputGain.pending)
    mOutputGain.appliedDB = gainDB;
  mLearnArmed = false;
  return true;
}

bool BrimelStavemark::ApplyTrackTypeChange()
{
  if (!TakeFlag(mTrackTypeChanged))
    return false;
  const int source = SourceForTrackType(mTrackType, mSourceHint);
  if (!mEngine->mHasResult)
  {
    mEngine->setTrackType(source);
    return false;
  }
  mLearned = false;
  if (!mEngine->setTrackType(source))
  {
    mLearned = true;
    return false;
  }
  LearnResult result;
  mEngine->getLearnResult(result);
  mLearnResult.source = result.source;
  mLearnResult.detectedSource = result.detectedSource;
  mLearnResult.sourceBoostDB = result.sourceBoostDB;
  mEngineGainDB = mEngine->mComputedGainDB.load();
  mGroupApplied = false;
  mOutputGain.pending = false;
  mSourceChanged = true;
  mOutputGain.returnToUnity();
  SetParamValue(kOutputGain, 0.0);
  mLearned = true;
  QueueParameterValueForEditor(kOutputGain);
  return true;
}

void BrimelStavemark::FeedLearn(double** inputs, int nFrames, bool playing, bool statusChanged)
{
  const bool armed = mLearnArmed;
  if (armed)
  {
    mEngine->setLearnThreshold(mLearnThresholdDB);
    mEngine->setRenderingOffline(GetRenderingOffline());
    mEngine->processLearnBlock(inputs, nFrames, playing);
  }
  CaptureProgress progress;
  mEngine->getCaptureProgress(progress);
  if (armed)
  {
    const int bucket = WholePart(progress.playbackSeconds / 15.0);
    const bool progressed = bucket != mProgressBucket ||
                            static_cast<int>(progress.reason) != mCaptureReason;
    const bool published = mEngine->mHasResult;
    if (published)
      PublishLearnResult();
    if (progressed || published)
    {
      mProgressBucket = bucket;
      statusChanged = true;
    }
  }
  PublishCaptureProgress(progress);
  if (statusChanged)
    mStatusChanged = true;
}

void BrimelStavemark::ApplyPendingGain()
{
  if (!TakeFlag(mOutputGain.pending))
    return;
  const double gainDB = mOutputGain.pendingDB;
  // Before a result is learned only a return to unity may pass.
  if (gainDB != 0.0 && !mLearned)
    return;
  mOutputGain.apply(gainDB);
  SetParamValue(kOutputGain, gainDB);
  QueueParameterValueForEditor(kOutputGain);
}

void BrimelStavemark::ApplyOutputGain(double** inputs, double** outputs, int nFrames,
                                      int channels)
{
  const double coefficient = mGainSmoothing;
  const double target = mOutputGain.linear;
  const double step = (1.0 - coefficient) * target;
  double gain = mCurrentGainLinear;
  if (coefficient * gain + step == gain)
  {
    // The glide has arrived: every frame of the block gets this same gain.
    for (int c = 0; c < channels; ++c)
    {
      const double* in = inputs[c];
      double* out = outputs[c];
      for (int s = 0; s < nFrames; ++s)
        out[s] = gain * in[s];
    }
  }
  else
  {
    for (int s = 0; s < nFrames; ++s)
    {
      gain = coefficient * gain + step;
      for (int c = 0; c < channels; ++c)
        outputs[c][s] = gain * inputs[c][s];
    }
  }
  mCurrentGainLinear = gain;
  // Every block, also when the gain did not move in it: a restore sets it without a glide.
  StoreIfChanged(mCurrentGainDB, 20.0 * std::log10(std::max(gain, 1e-12)));
  StoreIfChanged(mGainSettled,
                 std::fabs(gain - target) <= std::max(std::fabs(target) * 0.0001, 1e-12) &&
                   mLearned && !mLearnArmed && !mOutputGain.pending && !mRestorePending);
}

void BrimelStavemark::PublishLearnResult()
{
  LearnResult result;
  mEngine->getLearnResult(result);
  mEngineGainDB = mEngine->mComputedGainDB.load();
  mGroupApplied = false;
  mLearnResult.Store(result);
  mLearnArmed = false;
  mLearned = true;
  // The output returns to unity until the group applies its gain.
  mOutputGain.request(0.0);
  mSnapshotRequested = true;
  mStatusChanged = true;
}

void BrimelStavemark::PublishCaptureProgress()
{
  CaptureProgress progress;
  mEngine->getCaptureProgress(progress);
  // A capture that ends (a close or a failure) is reported in a learn line whichever thread
  // sees it first; the audio thread flags it only when it finds the reason changed.
  const bool ended = mLearnArmed && static_cast<int>(progress.reason) != mCaptureReason;
  PublishCaptureProgress(progress);
  if (ended)
    mStatusChanged = true;
}

void BrimelStavemark::PublishCaptureProgress(const CaptureProgress& progress)
{
  StoreIfChanged(mPlaybackSeconds, progress.playbackSeconds);
  StoreIfChanged(mCapturedSeconds, progress.capturedSeconds);
  StoreIfChanged(mCapturePeakDB, progress.peakDB);
  StoreIfChanged(mCaptureReason, progress.reason);
  StoreIfChanged(mCaptureFailure, progress.failureCode);
  StoreIfChanged(mCaptureQueued, progress.queued);
  StoreIfChanged(mAnalyzerStage, mEngine->mCaptureStatus.load());
  StoreIfChanged(mCandidateBandIndex, mEngine->mLastBandIndex.load());
  StoreIfChanged(mCandidateBandLUFS, mEngine->mLastBandLUFS.load());
  StoreIfChanged(mReferenceInvalid, mEngine->mResultInvalid.load());
}
