#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What the macOS editor's loading overlay needs from the system: a one-shot timer on the main
// thread (the readiness timeout), the general pasteboard ("Copy debug info") and a few facts
// about the host process for its diagnostics report. A host window offers them through
// HostWindow::GetEditorOverlayServices; without them the overlay has no timeout and copying
// does nothing.

// One-shot timers that fire on the main thread (an NSTimer in the main run loop's common modes
// on macOS), with the clock they run on: the overlay measures its waits on it too, so a report
// never says less time passed than the timeout that ended the wait. Main thread only.
class MainThreadOneShotTimer
{
public:
  // Names one scheduled firing; 0 is never used.
  using TimerId = std::uint64_t;

  // The time on the timers' clock (the steady clock on a Mac).
  virtual std::chrono::steady_clock::time_point Now() = 0;

  // Calls onFire(id) once, on the main thread, about `seconds` from now, unless the timer is
  // cancelled first. Returns the id that is handed to onFire.
  virtual TimerId ScheduleOnce(double seconds, std::function<void(TimerId)> onFire) = 0;
  // Forgets the timer: it will not fire. An id that fired or was cancelled already is ignored.
  virtual void Cancel(TimerId id) = 0;

protected:
  ~MainThreadOneShotTimer() = default;
};

// The system's general pasteboard (clipboard). Main thread only.
class GeneralPasteboard
{
public:
  virtual void ClearContents() = 0;
  // Puts UTF-8 text on the pasteboard as plain text.
  virtual void PutPlainText(std::string_view text) = 0;

protected:
  ~GeneralPasteboard() = default;
};

// Facts about the process the plug-in runs in, for diagnostics.
struct ProcessFacts
{
  std::string hostName; // the host process's name
  int processId = 0;
  std::string osVersion; // the operating system's version string
};

class ProcessFactsSource
{
public:
  virtual ProcessFacts ReadProcessFacts() = 0;

protected:
  ~ProcessFactsSource() = default;
};

// The facts as this system reports them: the process name (/proc/self/comm), getpid() and
// uname's system name, release and version.
class SystemProcessFacts final : public ProcessFactsSource
{
public:
  ProcessFacts ReadProcessFacts() override;
};

// What the overlay shows, for a window that draws it itself.
struct LoadingOverlayFacts
{
  int state = 0; // NativeLoadingState
  bool shown = false;
  bool spinning = false;
  std::string_view title;
  std::string_view message;
  std::string_view report;
  // Presses "Copy debug info"; empty while the button is not shown.
  std::function<void()> copyDebugInfo;
};

// A window's own drawing of the overlay (the editor pipe's); the Cocoa view draws its own.
class LoadingOverlayDisplay
{
public:
  virtual void ShowLoadingOverlay(const LoadingOverlayFacts& overlay) = 0;

protected:
  ~LoadingOverlayDisplay() = default;
};

// The services a host window offers the overlay; any of them may be null.
struct EditorOverlayServices
{
  MainThreadOneShotTimer* timer = nullptr;
  GeneralPasteboard* pasteboard = nullptr;
  // Null: the overlay reads SystemProcessFacts.
  ProcessFactsSource* processFacts = nullptr;
  // Null: the overlay shows itself (the Cocoa view).
  LoadingOverlayDisplay* display = nullptr;
};
