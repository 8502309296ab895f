#pragma once

#include <stdexcept>

// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and a closed console window) ask the host to
// stop. The handler only notes the request; the run looks for it where it waits (every idle
// tick while it plays, analyses or renders) and unwinds with HostStopped, so that everything it
// created is removed on the way out.

// The run was stopped; exitStatus() is what the process reports: 128 plus the signal's number
// on POSIX systems, as shells report a program a signal ended, and STATUS_CONTROL_C_EXIT on
// Windows.
class HostStopped : public std::runtime_error
{
public:
  explicit HostStopped(int exitStatus);
  int exitStatus() const { return mExitStatus; }

private:
  int mExitStatus;
};

// Installs the handlers for the rest of the process's life. A second request of the same kind
// ends the process at once, as if there were no handler.
void InstallStopHandlers();

// Whether a stop was asked for: a relaxed load of a lock-free flag, so any thread may ask.
bool StopRequested() noexcept;

// Throws HostStopped when a stop was asked for.
void ThrowIfStopRequested();

// The run has unwound after a stop. On Windows the system ends the process as soon as the
// handler of a closed console returns, so that handler waits for this (or for its allowance
// to run out).
void StopCompleted();
