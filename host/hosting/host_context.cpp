/*
 * Serves the plug-ins' IHostApplication and Linux::IRunLoop calls from one object with two faces,
 * both counted by the same reference count. Only timers are kept: registerTimer adds one due a
 * period from now, RunDueTimers, called by the host's main thread, runs those due, and NextDue
 * tells the host how long it may wait. Message creation and descriptor watching answer with
 * errors.
 */
#include "host/hosting/host_context.h"

#include "platform/vst3/string128.h"

#include <algorithm>

using vst3::Entry;

namespace
{

const v3_host_application_cpp kApplicationTable = {
    vst3::UnknownEntries<HostContext>(),
    {Entry<&HostContext::getName>::Call, Entry<&HostContext::createInstance>::Call},
};

const v3_run_loop_cpp kRunLoopTable = {
    vst3::UnknownEntries<HostContext>(),
    {Entry<&HostContext::registerEventHandler>::Call,
     Entry<&HostContext::unregisterEventHandler>::Call, Entry<&HostContext::registerTimer>::Call,
     Entry<&HostContext::unregisterTimer>::Call},
};

} // namespace

HostContext::HostContext(std::string name)
    : mApplication{&kApplicationTable, this}, mRunLoop{&kRunLoopTable, this},
      mName(std::move(name))
{
}

vst3::tresult HostContext::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mApplication},
                           {&v3_host_application_iid, &mApplication},
                           {&v3_run_loop_iid, &mRunLoop}});
}

vst3::tresult HostContext::getName(std::int16_t* name)
{
  if (!name)
    return vst3::kInvalidArgument;
  // Copies the name into the plug-in's 128-unit buffer, its size taken from v3_str_128.
  vst3::CopyToUtf16(mName, name, std::size(v3_str_128{}));
  return vst3::kResultOk;
}

// The host makes no messages or attribute lists for its plug-ins.
vst3::tresult HostContext::createInstance(std::uint8_t*, std::uint8_t*, void** object)
{
  if (object)
    *object = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult HostContext::registerEventHandler(v3_event_handler**, int)
{
  return vst3::kNotImplemented;
}

vst3::tresult HostContext::unregisterEventHandler(v3_event_handler**)
{
  return vst3::kNotImplemented;
}

vst3::tresult HostContext::registerTimer(v3_timer_handler** handler, std::uint64_t milliseconds)
{
  // A zero period is refused: such a timer would be due again on every pass.
  if (!handler || milliseconds == 0)
    return vst3::kInvalidArgument;
  const auto period = std::chrono::milliseconds(milliseconds);
  mTimers.push_back({vst3::Ptr<v3_timer_handler>::Share(handler), period, Clock::now() + period});
  ++mRegistrations;
  return vst3::kResultOk;
}

vst3::tresult HostContext::unregisterTimer(v3_timer_handler** handler)
{
  // Timers are matched by handler pointer; only the first match goes, and an unknown handler gives
  // kInvalidArgument.
  const auto found = std::find_if(mTimers.begin(), mTimers.end(),
                                  [handler](const Timer& timer) { return timer.handler.get() == handler; });
  if (found == mTimers.end())
    return vst3::kInvalidArgument;
  mTimers.erase(found);
  ++mUnregistrations;
  return vst3::kResultOk;
}

void HostContext::RunDueTimers(Clock::time_point now)
{
  // Timers registered while these run wait for their own period.
  std::vector<v3_timer_handler**> due;
  // Due handlers are gathered first because a callback may add or erase timers, which would
  // invalidate this loop.
  for (Timer& timer : mTimers)
    if (timer.due <= now)
    {
      due.push_back(timer.handler.get());
      // Rescheduled from now, not from the old due time, so a late run skips missed periods:
      // period 10 ms, due at 100, run at 125, next due 135.
      timer.due = now + timer.period;
    }
  for (v3_timer_handler** handler : due)
  {
    const auto registered = std::find_if(mTimers.begin(), mTimers.end(),
                                         [handler](const Timer& timer) { return timer.handler.get() == handler; });
    // Skips a timer that an earlier callback of this pass unregistered.
    if (registered == mTimers.end())
      continue;
    const vst3::Ptr<v3_timer_handler> keep = registered->handler;
    keep->on_timer(keep.get());
  }
}

HostContext::Clock::time_point HostContext::NextDue() const
{
  Clock::time_point next = Clock::now() + std::chrono::hours(1);
  for (const Timer& timer : mTimers)
    next = std::min(next, timer.due);
  return next;
}
