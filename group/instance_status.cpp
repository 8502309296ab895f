/*
 * Turns an instance's shared atomics into the text and numbers shown by the editor overview and
 * log lines. Each field is read on its own, so a record is only as consistent as separate atomic
 * reads allow. The learn-state and reason texts pick one line by fixed precedence.
 */
#include "group/instance_status.h"

#include "group/capture_texts.h"
#include "group/instance_state.h"

#include <limits>

namespace
{
constexpr double kMinimumCaptureSeconds = 0.5;
}

std::string GetTrackNameCopy(InstanceState& instance)
{
  std::lock_guard lock(instance.mInstanceMutex);
  return instance.mTrackName;
}

std::string InstanceLabel(InstanceState& instance)
{
  // The serial is formatted before mInstanceMutex is taken, so the lock guards only the name read.
  const std::string serial = std::to_string(instance.mLogID.load());
  std::lock_guard lock(instance.mInstanceMutex);
  if (instance.mTrackName.empty())
    return "instance #" + serial + " (track name unavailable)";
  return "\"" + instance.mTrackName + "\" (instance #" + serial + ")";
}

const char* LearnStateText(InstanceState& instance)
{
  // A reset outranks everything and a user stop outranks a held result, so a learned instance the
  // user stopped reads stopped.
  if (IsResetting(instance))
    return "resetting";
  if (instance.mLearnStoppedByUser)
    return "stopped";
  if (instance.mLearned)
    return "ready";
  if (!instance.mLearnArmed)
    return "stopped";
  switch (instance.mCaptureReason.load())
  {
    case kReasonTransportStop: return "analyzing";
    case kReasonFailed: return "learn failed";
    // For example, 0.3 s captured reads waiting audio, and 0.5 s or more reads learning.
    default: return instance.mCapturedSeconds < kMinimumCaptureSeconds ? "waiting audio" : "learning";
  }
}

const char* LastReasonText(InstanceState& instance)
{
  const int reason = instance.mCaptureReason;
  if (reason == kReasonStability || reason == kReasonBufferFull || reason == kReasonPlaybackFallback)
    return CaptureCompletionWord(reason);
  if (reason == kReasonTransportStop)
    return instance.mCaptureQueued ? "Capture complete; queued for offline analysis." : "transport-stop";
  if (reason == kReasonFailed)
    return CaptureFailureText(instance.mCaptureFailure);
  if (!instance.mTransportRunning)
    return "Play the track, then stop transport to analyze.";
  // A threshold above the last peak means no audio has cleared the gate yet; a -50 dB threshold
  // with the starting -100 dB peak gives the waiting text.
  return instance.mLearnThresholdDB > instance.mCapturePeakDB
           ? "Waiting for audio above Learn Threshold; analysis starts on Stop."
           : "Capturing the whole track. Stop transport to analyze.";
}

void BuildInstanceStatus(InstanceState& instance, InstanceStatus& status)
{
  // Readiness is read once so that every ready-dependent field of the record agrees.
  const bool ready = HasLearned(instance);
  status.logID = static_cast<std::uint32_t>(instance.mLogID.load());
  status.groupID = GroupOf(instance);
  status.linked = true;
  status.ready = ready;
  status.applied = instance.mGroupApplied;
  status.resetting = IsResetting(instance);
  // A learned instance shows its learned source; otherwise the track type's source, or the hint
  // for Auto and out-of-range types.
  status.sourceHint = ready ? instance.mLearnResult.source.load()
                            : SourceForTrackType(instance.mTrackType, instance.mSourceHint);
  status.trackType = instance.mTrackType;
  status.preset = instance.mGroupPreset;
  status.trackName = GetTrackNameCopy(instance);
  status.learnState = LearnStateText(instance);
  status.captured = instance.mCapturedSeconds;
  status.playback = instance.mPlaybackSeconds;
  // While a gain waits for the audio thread, show where it is going rather than where it was.
  status.effectiveGain = instance.mOutputGain.pending || instance.mRestorePending ? instance.mOutputGain.appliedDB.load()
                                                                                 : instance.mCurrentGainDB.load();
  status.targetGain = instance.mOutputGain.appliedDB;
  // The reference band level minus the input normalization; -20 LUFS with 6 dB normalization gives
  // -26.
  status.analysisLUFS = ready ? instance.mLearnResult.referenceBandLUFS - instance.mLearnResult.inputNormalizationDB
                              : std::numeric_limits<double>::quiet_NaN();
  status.lastReason = LastReasonText(instance);
}
