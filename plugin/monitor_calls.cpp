// What the group monitor asks of the plug-in, always with mLearnMutex held.
#include "analysis/processing_engine.h"
#include "plugin/brimel_stavemark.h"

// Does nothing when the audio block or another holder has the engine section.
void BrimelStavemark::CollectFinishedAnalysis()
{
  if (!TryEnterEngineSection())
    return;
  if (mEngine)
  {
    // The flag is cleared before the track type is handed over, so the audio block does not apply
    // the same change a second time.
    mTrackTypeChanged = false;
    mEngine->setTrackType(SourceForTrackType(mTrackType, mSourceHint));
    mEngine->collectOfflineResult();
    if (mEngine->mHasResult)
      PublishLearnResult();
    PublishCaptureProgress();
  }
  LeaveEngineSection();
}

// Takes no engine section. Puts the engine and every published capture value back to its idle
// value, returns the gain to unity and arms learning again. It raises the flags for the track
// type, the status and a snapshot.
void BrimelStavemark::ForgetLearnForReset()
{
  if (mEngine)
    mEngine->resetLearn();
  mProgressBucket = -1;
  mLearnResult.Clear();
  mEngineGainDB = 0.0;
  mPlaybackSeconds = 0.0;
  mCapturedSeconds = 0.0;
  mCapturePeakDB = -100.0;
  mCaptureReason = 0;
  mAnalyzerStage = 0;
  mCandidateBandIndex = -1;
  mCandidateBandLUFS = -100.0;
  mReferenceInvalid = false;
  mTransportRunning = false;
  mStatusChanged = true;
  mRestorePending = false;
  mOutputGain.request(0.0);
  mGroupApplied = false;
  mLearnArmed = true;
  mTrackTypeChanged = true;
  mSnapshotRequested = true;
}
