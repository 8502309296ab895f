#include "platform/vst3/idle_timer.h"
#include "tests/message_pump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The plug-in's own idle timer, for hosts that offer no run loop.

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kPeriodMs = 50;

// Pumps the calling thread's messages until `done` holds or the time is up; whether it held.
bool PumpUntil(const std::function<bool()>& done, Clock::duration limit = 30s)
{
  const auto deadline = Clock::now() + limit;
  while (!done())
  {
    if (Clock::now() >= deadline)
      return false;
    PumpThisThreadsMessages();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Pumps for a few periods: what a timer that should be gone would tick in.
void PumpForPeriods(int periods)
{
  const auto end = Clock::now() + periods * std::chrono::milliseconds(kPeriodMs);
  PumpUntil([&] { return Clock::now() >= end; });
}

} // namespace

TEST(PlatformTimer, TicksUntilStoppedAndNeverAfter)
{
  std::atomic<int> ticks{0};
  const std::function<void()> tick = [&] { ++ticks; };
  auto timer = vst3::StartPlatformTimer(tick, kPeriodMs);
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer.reset();
  const int stopped = ticks;
  PumpForPeriods(4);
  EXPECT_EQ(ticks, stopped);
}

#ifdef _WIN32
// A thread that pumps its messages, as a host's main thread does, and runs work given to it.
class PumpingThread
{
public:
  PumpingThread() : mThread([this] { Loop(); }) {}
  ~PumpingThread()
  {
    {
      std::lock_guard lock(mMutex);
      mQuit = true;
    }
    mThread.join();
  }

  // Runs work on the thread and waits until it has.
  void run(std::function<void()> work)
  {
    std::unique_lock lock(mMutex);
    mWork = std::move(work);
    mDone.wait(lock, [this] { return !mWork; });
  }

  std::thread::id id() const { return mThread.get_id(); }

private:
  void Loop()
  {
    for (;;)
    {
      {
        std::lock_guard lock(mMutex);
        if (mQuit)
          return;
        if (mWork)
        {
          mWork();
          mWork = nullptr;
          mDone.notify_all();
        }
      }
      PumpThisThreadsMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }

  std::mutex mMutex;
  std::condition_variable mDone;
  std::function<void()> mWork;
  bool mQuit = false;
  std::thread mThread;
};

TEST(PlatformTimer, TicksOnTheThreadThatStartedItWhileThatThreadPumps)
{
  PumpingThread host;
  std::atomic<int> ticks{0};
  std::atomic<int> elsewhere{0};
  const std::thread::id hostThread = host.id();
  const std::function<void()> tick = [&] {
    ++ticks;
    if (std::this_thread::get_id() != hostThread)
      ++elsewhere;
  };
  std::unique_ptr<vst3::PlatformTimer> timer;
  host.run([&] { timer = vst3::StartPlatformTimer(tick, kPeriodMs); });
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  host.run([&] { timer.reset(); });
  EXPECT_EQ(elsewhere, 0);
}

// Timers started and stopped on several threads at once keep to their own threads and ticks.
TEST(PlatformTimer, TimersOfSeveralThreadsAtOnceKeepApart)
{
  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  std::atomic<int> threadsDone{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round)
      {
        std::atomic<int> ticks{0};
        const std::thread::id self = std::this_thread::get_id();
        const std::function<void()> tick = [&] {
          ++ticks;
          if (std::this_thread::get_id() != self)
            ++wrong;
        };
        auto first = vst3::StartPlatformTimer(tick, kPeriodMs);
        auto second = vst3::StartPlatformTimer(tick, kPeriodMs);
        if (!PumpUntil([&] { return ticks >= 4; }))
          ++wrong;
        first.reset();
        second.reset();
      }
      ++threadsDone;
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(threadsDone, kThreads);
  EXPECT_EQ(wrong, 0);
}

// Let go from another thread (a host that terminates an instance off its main thread), the
// timer ticks no more and is killed by its own thread, so its messages stop.
TEST(PlatformTimer, StoppedFromAnotherThreadItTicksNoMoreAndItsOwnThreadKillsIt)
{
  PumpingThread host;
  std::atomic<int> ticks{0};
  const std::function<void()> tick = [&] { ++ticks; };
  std::unique_ptr<vst3::PlatformTimer> timer;
  host.run([&] { timer = vst3::StartPlatformTimer(tick, kPeriodMs); });
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  timer.reset();
  const int stopped = ticks;

  // The host thread's queue: no timer message keeps coming once the timer is killed.
  std::atomic<int> timerMessages{0};
  host.run([&] {
    const auto end = Clock::now() + 8 * std::chrono::milliseconds(kPeriodMs);
    while (Clock::now() < end)
    {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      {
        if (message.message == WM_TIMER)
          ++timerMessages;
        DispatchMessageW(&message);
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  });
  EXPECT_EQ(ticks, stopped);
  EXPECT_LE(timerMessages, 1);
}
#endif
