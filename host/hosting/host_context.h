#pragma once

#include "platform/vst3/interface_entry.h"
#include "platform/vst3/interface_ptr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The host's side of every instance of a session: the context each is initialized with
// (IHostApplication, which names the host) and the host's run loop (Linux::IRunLoop), which
// the context offers as well. Instances register their idle timers there; the host's main
// thread runs the timers that are due. The host owns it; the instances' references are only
// counted. Main thread.
class HostContext
{
public:
  using Clock = std::chrono::steady_clock;

  explicit HostContext(std::string name);
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  v3_funknown** Interface() { return vst3::InterfacePointer<v3_funknown>(mApplication); }
  v3_run_loop** RunLoop() { return vst3::InterfacePointer<v3_run_loop>(mRunLoop); }

  // Runs, in the order they were registered, the timers whose period has passed since they last
  // ran (or were registered). A timer may register or unregister timers as it runs.
  void RunDueTimers(Clock::time_point now = Clock::now());
  // The time the next timer is due; none due: an hour from now.
  Clock::time_point NextDue() const;
  std::size_t timerCount() const { return mTimers.size(); }
  // Timers ever registered and unregistered, for the host to check that none were left behind.
  std::size_t registrations() const { return mRegistrations; }
  std::size_t unregistrations() const { return mUnregistrations; }
  // References held: the host's own and those its plug-ins keep, through either interface.
  std::uint32_t references() const { return mReferences; }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }

  // IHostApplication
  vst3::tresult getName(std::int16_t* name);
  vst3::tresult createInstance(std::uint8_t* classId, std::uint8_t* iid, void** object);

  // Linux::IRunLoop: timers only; the host watches no descriptors for its plug-ins.
  vst3::tresult registerEventHandler(v3_event_handler** handler, int descriptor);
  vst3::tresult unregisterEventHandler(v3_event_handler** handler);
  vst3::tresult registerTimer(v3_timer_handler** handler, std::uint64_t milliseconds);
  vst3::tresult unregisterTimer(v3_timer_handler** handler);

private:
  struct Timer
  {
    vst3::Ptr<v3_timer_handler> handler;
    Clock::duration period;
    Clock::time_point due;
  };

  vst3::Face<HostContext> mApplication;
  vst3::Face<HostContext> mRunLoop;
  std::string mName;
  std::vector<Timer> mTimers;
  std::size_t mRegistrations = 0;
  std::size_t mUnregistrations = 0;
  std::atomic<std::uint32_t> mReferences{1};
};
