// Where the host offers no run loop (POSIX): a thread that ticks every period.

#include "platform/vst3/idle_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vst3
{
namespace
{

class ThreadTimer final : public PlatformTimer
{
public:
  // tick is captured by reference, so the function it names must outlive the timer.
  ThreadTimer(const std::function<void()>& tick, std::uint64_t periodMs)
      : mThread([this, &tick, periodMs] { Run(tick, std::chrono::milliseconds(periodMs)); })
  {
  }

  ~ThreadTimer() override
  {
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mWake.notify_all();
    // join waits out a tick in progress, so no tick runs after destruction.
    mThread.join();
  }

private:
  void Run(const std::function<void()>& tick, std::chrono::milliseconds period)
  {
    std::unique_lock lock(mMutex);
    // The predicate is true once stopping, so the loop ends; a timeout ticks. The period runs from
    // the end of a tick: 16 ms with a 4 ms tick spaces ticks about 20 ms apart.
    while (!mWake.wait_for(lock, period, [this] { return mStopping; }))
    {
      // The destructor can set mStopping during a tick; the next wait then returns at once.
      lock.unlock();
      tick();
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  bool mStopping = false;
  // Declared last so the mutex, condition and flag exist before the thread starts.
  std::thread mThread;
};

} // namespace

std::unique_ptr<PlatformTimer> StartPlatformTimer(const std::function<void()>& tick,
                                                  std::uint64_t periodMs)
{
  return std::make_unique<ThreadTimer>(tick, periodMs);
}

} // namespace vst3
