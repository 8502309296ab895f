#include "host/system/stop_request.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace
{
// The exit status of the requested stop; 0 while none is.
std::atomic<int> gStopStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

#ifdef _WIN32
// What Windows reports for a program that Ctrl-C ended.
constexpr DWORD kControlCExit = 0xC000013A;
// The system ends a process whose console was closed about 5 s after it sent the event.
constexpr DWORD kCloseAllowanceMilliseconds = 4500;

HANDLE gCompleted = nullptr; // set by StopCompleted
HANDLE gRequested = nullptr; // set with the request, for the waits to end at once

void RequestStop(int exitStatus) noexcept
{
  gStopStatus.store(exitStatus, std::memory_order_relaxed);
  if (gRequested)
    SetEvent(gRequested);
}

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
constexpr int kBrokenPipeStatus = kSignalExitBase + SIGPIPE;

// A pipe the handler writes a byte into with the request, for the waits to end at once: the
// write end never blocks, the read end is only polled. -1 until the handlers are installed.
int gWakeRead = -1;
int gWakeWrite = -1;

void RequestStop(int exitStatus) noexcept
{
  gStopStatus.store(exitStatus, std::memory_order_relaxed);
  if (gWakeWrite >= 0)
  {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(gWakeWrite, &byte, 1);
    errno = saved;
  }
}

void OnSignal(int signal)
{
  RequestStop(kSignalExitBase + signal);
}

void Handle(int signal, bool once)
{
  struct sigaction current{};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
    return;
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reset to the default after one delivery, so a second Ctrl-C ends a run that does not
  // stop; restart interrupted calls, so reads and writes do not fail because of the signal.
  action.sa_flags = (once ? SA_RESETHAND : 0) | SA_RESTART;
  sigaction(signal, &action, nullptr);
}
#endif
} // namespace

HostStopped::HostStopped(int exitStatus) : std::runtime_error("stopped"), mExitStatus(exitStatus)
{
}

bool HostStopped::announced() const
{
#ifdef _WIN32
  return true;
#else
  return mExitStatus != kBrokenPipeStatus;
#endif
}

void InstallStopHandlers()
{
#ifdef _WIN32
  gCompleted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  if (int wake[2]; pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0)
  {
    gWakeRead = wake[0];
    gWakeWrite = wake[1];
  }
  Handle(SIGINT, true);
  Handle(SIGTERM, true);
  Handle(SIGHUP, true);
  Handle(SIGPIPE, false);
#endif
}

void ThrowIfBrokenPipe([[maybe_unused]] int error)
{
#ifndef _WIN32
  if (error == EPIPE)
    throw HostStopped(kBrokenPipeStatus);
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

void WaitForStopRequest(std::chrono::milliseconds timeout)
{
  if (StopRequested())
    return;
  const auto milliseconds = static_cast<int>(timeout.count());
#ifdef _WIN32
  if (gRequested)
    WaitForSingleObject(gRequested, static_cast<DWORD>(milliseconds));
  else
    Sleep(static_cast<DWORD>(milliseconds));
#else
  // Without the handlers there is nothing to wake the wait: poll skips a descriptor of -1.
  pollfd wake{gWakeRead, POLLIN, 0};
  poll(&wake, 1, milliseconds);
#endif
}

void StopCompleted()
{
#ifdef _WIN32
  if (gCompleted)
    SetEvent(gCompleted);
#endif
}
