#include "host/stop_request.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace
{
// The exit status of the requested stop; 0 while none is.
std::atomic<int> gStopStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void RequestStop(int exitStatus) noexcept
{
  gStopStatus.store(exitStatus, std::memory_order_relaxed);
}

#ifdef _WIN32
// What Windows reports for a program that Ctrl-C ended.
constexpr DWORD kControlCExit = 0xC000013A;
// The system ends a process whose console was closed about 5 s after it sent the event.
constexpr DWORD kCloseAllowanceMilliseconds = 4500;

HANDLE gCompleted = nullptr; // set by StopCompleted

BOOL WINAPI OnConsoleControl(DWORD event)
{
  switch (event)
  {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (StopRequested())
        return FALSE; // asked again: the system's handler ends the process
      RequestStop(static_cast<int>(kControlCExit));
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The process ends when this returns: give the run its time to clean up first.
      RequestStop(static_cast<int>(kControlCExit));
      WaitForSingleObject(gCompleted, kCloseAllowanceMilliseconds);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
constexpr int kSignalExitBase = 128;

void OnSignal(int signal)
{
  RequestStop(kSignalExitBase + signal);
}

void Handle(int signal)
{
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reset to the default after one delivery, so a second Ctrl-C ends a run that does not
  // stop; restart interrupted calls, so reads and writes do not fail because of the signal.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(signal, &action, nullptr);
}
#endif
} // namespace

HostStopped::HostStopped(int exitStatus) : std::runtime_error("stopped"), mExitStatus(exitStatus)
{
}

void InstallStopHandlers()
{
#ifdef _WIN32
  gCompleted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  Handle(SIGINT);
  Handle(SIGTERM);
#endif
}

bool StopRequested() noexcept
{
  return gStopStatus.load(std::memory_order_relaxed) != 0;
}

void ThrowIfStopRequested()
{
  if (const int status = gStopStatus.load(std::memory_order_relaxed); status != 0)
    throw HostStopped(status);
}

void StopCompleted()
{
#ifdef _WIN32
  if (gCompleted)
    SetEvent(gCompleted);
#endif
}
