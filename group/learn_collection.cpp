/*
 * Moves a finished offline analysis into an instance for the group monitor, and never blocks on
 * the instance's learn lock.
 */
#include "group/learn_collection.h"

#include <mutex>

#include "analysis/capture_progress.h"
#include "group/instance_state.h"

void CollectOfflineResult(InstanceState& instance)
{
  if (instance.mTransportRunning || !instance.mLearnArmed || instance.mRestorePending ||
      instance.mLearnStoppedByUser || instance.mCaptureReason != kReasonTransportStop)
    return;
  // When another thread holds mLearnMutex, this call returns without collecting.
  std::unique_lock learnLock(instance.mLearnMutex, std::try_to_lock);
  if (learnLock.owns_lock())
    instance.CollectFinishedAnalysis();
}
