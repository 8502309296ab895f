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

// An instance's idle timer: a tick every 50 ms from initialize to terminate, on the host's main
// thread. On Linux it runs on the run loop the host offers (through the context given to
// initialize, or a view's frame); on Windows on a timer of the main thread's message loop.
// Where the host offers neither, it ticks on a thread of its own until a run loop comes; the
// tick function must then keep itself from racing the host's calls. A frame's loop is the
// frame's only while the frame lasts: when the frame goes, the timer leaves that loop at once
// and goes back to the context's loop (or its own thread).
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

  // Starts the timer on the run loop of the host's context when it offers one (an empty loop
  // when not), or else on the platform's own timer. The timer keeps the context's loop until
  // Stop, to come back to it from a frame's loop.
  void Start(Ptr<v3_run_loop> contextLoop);
  // The run loop of a view's frame, given whenever the view's frame changes (empty when the
  // frame goes or offers none). The timer moves to a loop offered while it has none; it
  // leaves the view's former loop when the view's frame changes. Ignored while stopped.
  void SetFrameLoop(const void* view, const Ptr<v3_run_loop>& loop);
  // Unregisters from the run loop or stops the platform's timer, and lets go of every run
  // loop; no tick runs after it returns.
  void Stop();

  bool OnRunLoop() const { return static_cast<bool>(mLoop); }

private:
  bool Register(const Ptr<v3_run_loop>& loop);
  // Unregisters from the current run loop, if any, and forgets it.
  void LeaveLoop();
  // The context's loop when it takes the timer, else the platform's own timer.
  void RunOnContextLoop();

  v3_timer_handler** mHandler;
  std::function<void()> mTick;
  bool mRunning = false;
  Ptr<v3_run_loop> mContextLoop;
  Ptr<v3_run_loop> mLoop;              // the loop the timer is registered on
  const void* mLoopView = nullptr;     // the view whose frame offered mLoop; none: the context
  std::unique_ptr<PlatformTimer> mPlatformTimer;
};

} // namespace vst3
