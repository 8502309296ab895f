#pragma once

#include "platform/vst3/interface_ptr.h"

#include <functional>
#include <memory>

namespace vst3
{

// A periodic timer of the platform's own, for where the host offers no run loop: stopped when
// destroyed, after which no tick runs.
class PlatformTimer
{
public:
  virtual ~PlatformTimer() = default;
};
// Defined once per platform: a thread of its own (POSIX); on Windows a timer of the calling
// thread, which ticks while that thread pumps its messages, and is best stopped on that thread
// (from another, it stops at its next firing; no tick runs after the stop either way).
std::unique_ptr<PlatformTimer> StartPlatformTimer(const std::function<void()>& tick,
                                                  std::uint64_t periodMs);

// An instance's idle timer: a tick every 50 ms for the life of the instance, on the host's
// main thread. On Linux it runs on the run loop the host offers (through the context given to
// initialize, or a view's frame); on Windows on a timer of the main thread's message loop.
// Where the host offers neither, it ticks on a thread of its own until a run loop comes; the
// tick function must then keep itself from racing the host's calls.
class IdleTimer
{
public:
  static constexpr std::uint64_t kPeriodMs = 50;

  // handler: the instance's timer handler, which the host's run loop calls; tick: what the
  // timer runs when the timer has no run loop.
  IdleTimer(v3_timer_handler** handler, std::function<void()> tick);
  ~IdleTimer();
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  // Starts the timer on the host's run loop when it offers one (an empty loop when not), or
  // else on the platform's own timer.
  void Start(const Ptr<v3_run_loop>& loop);
  // A run loop offered later (a view's frame): the timer moves there unless it has one.
  void OfferRunLoop(const Ptr<v3_run_loop>& loop);
  // Unregisters from the run loop or stops the platform's timer; no tick runs after it returns.
  void Stop();

  bool OnRunLoop() const { return static_cast<bool>(mLoop); }

private:
  v3_timer_handler** mHandler;
  std::function<void()> mTick;
  Ptr<v3_run_loop> mLoop;
  std::unique_ptr<PlatformTimer> mPlatformTimer;
};

} // namespace vst3
