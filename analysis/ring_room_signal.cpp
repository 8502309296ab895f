#include "analysis/ring_room_signal.h"

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define STAVEMARK_UNDER_RTSAN 1
#endif
#endif

void RingRoomSignal::raise()
{
  {
    std::lock_guard lock(mMutex);
    mRaises.fetch_add(1, std::memory_order_release);
  }
  mRaised.notify_all();
}

bool RingRoomSignal::waitPast(uint64_t seen, Clock::time_point deadline)
{
#ifdef STAVEMARK_UNDER_RTSAN
  // The real-time sanitizer holds the whole host block to the real-time rules; a waiter here
  // renders offline, where the host allows blocking.
  __rtsan::ScopedDisabler offlineRendering;
#endif
  std::unique_lock lock(mMutex);
  return mRaised.wait_until(lock, deadline,
                            [&] { return mRaises.load(std::memory_order_relaxed) != seen; });
}
