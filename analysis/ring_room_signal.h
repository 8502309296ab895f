#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Tells a producer that the consumer of a ring has freed slots. An offline render has no
// deadline to keep, so its audio thread may wait here for room instead of failing a capture;
// a real-time audio thread never touches it.
//
// A producer reads raises() before it tries to write; when the write does not fit it waits
// past that count, so a raise between the read and the wait is never missed.
class RingRoomSignal
{
public:
  using Clock = std::chrono::steady_clock;

  uint64_t raises() const { return mRaises.load(std::memory_order_acquire); }
  // Consumer side: slots were freed.
  void raise();
  // Waits until raises() has moved past `seen` or `deadline` has come; false when it had not
  // moved by then.
  bool waitPast(uint64_t seen, Clock::time_point deadline);

private:
  std::mutex mMutex;
  std::condition_variable mRaised;
  std::atomic<uint64_t> mRaises{0}; // changed only under mMutex, so a waiter cannot miss it
};
