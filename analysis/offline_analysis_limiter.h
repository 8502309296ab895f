#pragma once

#include "analysis/capture_control.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Lets at most two offline analyses run at once in the process: when the transport stops,
// every instance closes its capture at the same moment, and the others wait their turn.
class OfflineAnalysisLimiter
{
public:
  static constexpr int kMaxActive = 2;
  // A waiter re-tests at least this often, so it notices a stop or a new generation.
  static constexpr std::chrono::milliseconds kRetest{25};

  // The process-wide limiter. It is never destroyed: a capture worker may still wait on it
  // while the process unloads the plug-in.
  static OfflineAnalysisLimiter& instance();

  // Takes a turn for generation g of a capture, waiting while the limit is reached; gives up
  // as soon as that generation is no longer wanted. True when a turn was taken.
  bool acquire(const CaptureControl& capture, uint64_t g);
  void release();

  int activeCount();

private:
  OfflineAnalysisLimiter() = default;

  std::mutex mMutex;
  int mActive = 0;
  std::condition_variable mCondition;
};

// Holds one turn of the limiter for the duration of one analysis.
class OfflineAnalysisSlot
{
public:
  OfflineAnalysisSlot(const CaptureControl& capture, uint64_t g);
  ~OfflineAnalysisSlot();
  OfflineAnalysisSlot(const OfflineAnalysisSlot&) = delete;
  OfflineAnalysisSlot& operator=(const OfflineAnalysisSlot&) = delete;

  bool acquired() const { return mAcquired; }

private:
  bool mAcquired = false;
};
