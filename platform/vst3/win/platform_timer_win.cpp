// Windows only: the idle timer on the main thread's message loop, as the framework has it. Not
// part of the Linux build.

#include "platform/vst3/idle_timer.h"

#include <windows.h>

#include <map>

namespace vst3
{
namespace
{

// Timers of the main thread, which sets them and runs their procedure; it finds the tick by
// the timer's id.
std::map<UINT_PTR, const std::function<void()>*>& Ticks()
{
  static std::map<UINT_PTR, const std::function<void()>*> ticks;
  return ticks;
}

void CALLBACK TimerProcedure(HWND, UINT, UINT_PTR id, DWORD)
{
  if (const auto found = Ticks().find(id); found != Ticks().end())
    (*found->second)();
}

class MessageLoopTimer final : public PlatformTimer
{
public:
  MessageLoopTimer(const std::function<void()>& tick, std::uint64_t periodMs)
      : mId(SetTimer(nullptr, 0, static_cast<UINT>(periodMs), TimerProcedure))
  {
    if (mId != 0)
      Ticks()[mId] = &tick;
  }

  ~MessageLoopTimer() override
  {
    if (mId == 0)
      return;
    KillTimer(nullptr, mId);
    Ticks().erase(mId);
  }

private:
  UINT_PTR mId;
};

} // namespace

std::unique_ptr<PlatformTimer> StartPlatformTimer(const std::function<void()>& tick,
                                                  std::uint64_t periodMs)
{
  return std::make_unique<MessageLoopTimer>(tick, periodMs);
}

} // namespace vst3
