#include "analysis/ring_room_signal.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

// The wait of an offline render's audio thread: it ends at the first raise after the count the
// waiter read, however the raise and the wait interleave, and never later than its deadline.
TEST(RingRoomSignal, WaitEndsAtARaiseAfterTheCountReadOrAtTheDeadline)
{
  enum class Raise
  {
    none,
    beforeTheWait, // between the waiter's read and its wait: must not be missed
    duringTheWait,
  };
  const struct
  {
    const char* what;
    Raise raise;
    bool raised;
  } cases[] = {
      {"no raise", Raise::none, false},
      {"a raise before the wait", Raise::beforeTheWait, true},
      {"a raise during the wait", Raise::duringTheWait, true},
  };
  for (const auto& c : cases)
  {
    RingRoomSignal signal;
    signal.raise(); // an earlier raise the waiter has seen
    const uint64_t seen = signal.raises();
    if (c.raise == Raise::beforeTheWait)
      signal.raise();
    std::thread raiser;
    if (c.raise == Raise::duringTheWait)
      raiser = std::thread([&] {
        std::this_thread::sleep_for(20ms);
        signal.raise();
      });
    const auto start = RingRoomSignal::Clock::now();
    // The deadline is far off where a raise is due, so only the raise can end the wait.
    const auto limit = c.raised ? 60s : 100ms;
    EXPECT_EQ(signal.waitPast(seen, start + limit), c.raised) << c.what;
    const auto waited = RingRoomSignal::Clock::now() - start;
    if (raiser.joinable())
      raiser.join();
    if (!c.raised)
    {
      EXPECT_GE(waited, limit) << c.what;
    }
    EXPECT_LT(waited, 30s) << c.what;
  }
}
