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

void IdleTimer::Start(const Ptr<v3_run_loop>& loop)
{
  Stop();
  if (loop && loop->register_timer(loop.get(), mHandler, kPeriodMs) == V3_OK)
    mLoop = loop;
  else
    mPlatformTimer = StartPlatformTimer(mTick, kPeriodMs);
}

void IdleTimer::OfferRunLoop(const Ptr<v3_run_loop>& loop)
{
  if (mLoop || !loop || loop->register_timer(loop.get(), mHandler, kPeriodMs) != V3_OK)
    return;
  mPlatformTimer.reset();
  mLoop = loop;
}

void IdleTimer::Stop()
{
  if (mLoop)
    mLoop->unregister_timer(mLoop.get(), mHandler);
  mLoop.reset();
  mPlatformTimer.reset();
}

} // namespace vst3
