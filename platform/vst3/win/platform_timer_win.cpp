// Windows: the idle timer is a thread timer of the thread that starts it, which ticks while
// that thread pumps its messages (a host's main thread does). KillTimer only works on the
// thread that set the timer, so a timer let go from another thread is killed by its own thread
// at its next tick, and no tick runs once it is let go.

#include "analysis/log_printf.h"
#include "platform/vst3/idle_timer.h"

#include <windows.h>

#include <compare>
#include <map>
#include <mutex>
#include <set>

namespace vst3
{
namespace
{

// A thread timer's name: its id is the thread's own, another thread may get the same one.
struct TimerKey
{
  DWORD thread;
  UINT_PTR id;
  auto operator<=>(const TimerKey&) const = default;
};

// The timers of every thread: their procedure finds the tick by the thread and the timer's id.
// Threads start and stop timers at once, so the tables are guarded; a tick runs without the
// lock, on the timer's own thread, where nothing can let its timer go meanwhile but the tick.
class TimerTable
{
public:
  void add(TimerKey key, const std::function<void()>* tick)
  {
    std::lock_guard lock(mMutex);
    mTicks[key] = tick;
  }

  // Forgets the timer; true when the caller's thread may kill it now, false when its own
  // thread must, at its next tick.
  bool remove(TimerKey key)
  {
    const bool onOwnThread = key.thread == GetCurrentThreadId();
    std::lock_guard lock(mMutex);
    mTicks.erase(key);
    if (!onOwnThread)
      mOrphans.insert(key);
    return onOwnThread;
  }

  // The tick to run for a firing of the timer, or null; an orphan is killed here, on its own
  // thread.
  const std::function<void()>* firing(UINT_PTR id)
  {
    const TimerKey key{GetCurrentThreadId(), id};
    std::lock_guard lock(mMutex);
    if (mOrphans.erase(key) > 0)
    {
      KillTimer(nullptr, id);
      return nullptr;
    }
    const auto found = mTicks.find(key);
    return found == mTicks.end() ? nullptr : found->second;
  }

private:
  std::mutex mMutex;
  std::map<TimerKey, const std::function<void()>*> mTicks;
  std::set<TimerKey> mOrphans;
};

TimerTable& Timers()
{
  static TimerTable timers;
  return timers;
}

void CALLBACK TimerProcedure(HWND, UINT, UINT_PTR id, DWORD)
{
  if (const std::function<void()>* tick = Timers().firing(id))
    (*tick)();
}

class MessageLoopTimer final : public PlatformTimer
{
public:
  MessageLoopTimer(const std::function<void()>& tick, std::uint64_t periodMs)
      : mKey{GetCurrentThreadId(),
             SetTimer(nullptr, 0, static_cast<UINT>(periodMs), TimerProcedure)}
  {
    if (mKey.id != 0)
      Timers().add(mKey, &tick);
    else
      LogPrintf("BrimelStavemark: no idle timer (SetTimer failed, error %lu); the editor and "
                "the group's settings wait for the host's calls\n",
                static_cast<unsigned long>(GetLastError()));
  }

  ~MessageLoopTimer() override
  {
    if (mKey.id != 0 && Timers().remove(mKey))
      KillTimer(nullptr, mKey.id);
  }

private:
  TimerKey mKey;
};

} // namespace

std::unique_ptr<PlatformTimer> StartPlatformTimer(const std::function<void()>& tick,
                                                  std::uint64_t periodMs)
{
  return std::make_unique<MessageLoopTimer>(tick, periodMs);
}

} // namespace vst3
