/*
 * Keeps the idle tick going in exactly one place at a time: registered on a run loop (the
 * context's or a view frame's, held in mLoop), on the platform's own timer, or nowhere while
 * stopped. Start and RunOnContextLoop try the context's loop first and fall back to the platform
 * timer. SetFrameLoop moves between loops, and Stop undoes everything.
 */
#include "platform/vst3/idle_timer.h"

namespace vst3
{

IdleTimer::IdleTimer(v3_timer_handler** handler, std::function<void()> tick)
    : mHandler(handler), mTick(std::move(tick))
{
}

IdleTimer::~IdleTimer()
{
  Stop();
}

void IdleTimer::Start(Ptr<v3_run_loop> contextLoop)
{
  // A second Start first leaves the earlier loop or platform timer, so the handler is never
  // registered twice.
  Stop();
  mRunning = true;
  mContextLoop = std::move(contextLoop);
  RunOnContextLoop();
}

void IdleTimer::SetFrameLoop(const void* view, const Ptr<v3_run_loop>& loop)
{
  // The context's loop, or another view's, keeps the timer.
  if (!mRunning || !view || (mLoop && mLoopView != view))
    return;
  LeaveLoop();
  if (loop && Register(loop))
  {
    // The platform timer is dropped only once the frame's loop has taken the handler, so a failed
    // registration leaves the ticks running.
    mPlatformTimer.reset();
    mLoop = loop;
    mLoopView = view;
  }
  else if (!mPlatformTimer)
    RunOnContextLoop();
}

void IdleTimer::Stop()
{
  LeaveLoop();
  mPlatformTimer.reset();
  mContextLoop.reset();
  mRunning = false;
}

bool IdleTimer::Register(const Ptr<v3_run_loop>& loop)
{
  return loop->register_timer(loop.get(), mHandler, kPeriodMs) == V3_OK;
}

void IdleTimer::LeaveLoop()
{
  if (mLoop)
    mLoop->unregister_timer(mLoop.get(), mHandler);
  mLoop.reset();
  mLoopView = nullptr;
}

void IdleTimer::RunOnContextLoop()
{
  if (mContextLoop && Register(mContextLoop))
    mLoop = mContextLoop;
  else
    mPlatformTimer = StartPlatformTimer(mTick, kPeriodMs);
}

} // namespace vst3
