#include "group/learn_collection.h"

#include "analysis/capture_progress.h"
#include "analysis/processing_engine.h"
#include "plugin/brimel_stavemark.h"

#include <mutex>

void CollectOfflineResult(BrimelStavemark& instance)
{
  if (instance.mTransportRunning || !instance.mLearnArmed || instance.mRestorePending ||
      instance.mLearnStoppedByUser || instance.mCaptureReason != kReasonTransportStop)
    return;
  std::unique_lock learnLock(instance.mLearnMutex, std::try_to_lock);
  if (!learnLock.owns_lock())
    return;
  if (!instance.TryEnterEngineSection())
    return;
  if (instance.mEngine)
  {
    instance.mTrackTypeChanged = false;
    instance.mEngine->setTrackType(SourceForTrackType(instance.mTrackType, instance.mSourceHint));
    instance.mEngine->collectOfflineResult();
    if (instance.mEngine->mHasResult)
      instance.PublishLearnResult();
    instance.PublishCaptureProgress();
  }
  instance.LeaveEngineSection();
}

void ForgetLearn(BrimelStavemark& instance)
{
  instance.mProgressBucket = -1;
  instance.mLearnResult.Clear();
  instance.mEngineGainDB = 0.0;
  instance.mPlaybackSeconds = 0.0;
  instance.mCapturedSeconds = 0.0;
  instance.mCapturePeakDB = -100.0;
  instance.mCaptureReason = 0;
  instance.mAnalyzerStage = 0;
  instance.mCandidateBandIndex = -1;
  instance.mCandidateBandLUFS = -100.0;
  instance.mReferenceInvalid = false;
  instance.mTransportRunning = false;
  instance.mStatusChanged = true;
  instance.mRestorePending = false;
  instance.mPendingGainDB = 0.0;
  instance.mPendingGainApply = true;
  instance.mGroupApplied = false;
  instance.mLearnArmed = true;
  instance.mTrackTypeChanged = true;
  instance.mSnapshotRequested = true;
  instance.mResetState = 0;
}
