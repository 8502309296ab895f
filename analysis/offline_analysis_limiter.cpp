/*
 * Counts running analyses under one mutex: acquire waits in short timed rounds for a free turn,
 * release hands one back and wakes a waiter, and a slot releases only a turn it took.
 */
#include "analysis/offline_analysis_limiter.h"

OfflineAnalysisLimiter& OfflineAnalysisLimiter::instance()
{
  static OfflineAnalysisLimiter* const limiter = new OfflineAnalysisLimiter;
  return *limiter;
}

bool OfflineAnalysisLimiter::acquire(const CaptureControl& capture, uint64_t g)
{
  std::unique_lock lock(mMutex);
  while (mActive >= kMaxActive && capture.isWanted(g))
    mCondition.wait_for(lock, kRetest);
  // The loop also ends when the generation is no longer wanted, so this re-test tells which of the
  // two conditions ended it.
  if (mActive >= kMaxActive || !capture.isWanted(g))
    return false;
  ++mActive;
  return true;
}

void OfflineAnalysisLimiter::release()
{
  {
    std::lock_guard lock(mMutex);
    --mActive;
  }
  mCondition.notify_one();
}

int OfflineAnalysisLimiter::activeCount()
{
  std::lock_guard lock(mMutex);
  return mActive;
}

OfflineAnalysisSlot::OfflineAnalysisSlot(const CaptureControl& capture, uint64_t g)
  : mAcquired(OfflineAnalysisLimiter::instance().acquire(capture, g))
{
}

OfflineAnalysisSlot::~OfflineAnalysisSlot()
{
  if (mAcquired)
    OfflineAnalysisLimiter::instance().release();
}
