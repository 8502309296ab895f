#pragma once

#include <chrono>
#include <stdexcept>

// Ctrl-C, SIGTERM, SIGHUP (a closed terminal) and SIGPIPE (the reader of standard output left;
// on Windows Ctrl-C, Ctrl-Break and a closed console window) ask the host to stop. The handler
// only notes the request; the run looks for it where it waits (every idle tick while it plays,
// analyses or renders, and the wait ends as the request comes) and unwinds with HostStopped, so
// that everything it created is removed on the way out.

// The run was stopped; exitStatus() is what the process reports: 128 plus the signal's number
// on POSIX systems, as shells report a program a signal ended, and STATUS_CONTROL_C_EXIT on
// Windows.
class HostStopped : public std::runtime_error
{
public:
  explicit HostStopped(int exitStatus);
  int exitStatus() const { return mExitStatus; }
  // Whether the stop is worth a line: not when the reader of standard output left, as shells
  // say nothing of a program that a broken pipe ended.
  bool announced() const;

private:
  int mExitStatus;
};

// Installs the handlers for the rest of the process's life. A second request of the same kind
// ends the process at once, as if there were no handler; a second broken pipe does not, since
// the plug-in's own lines may raise it again while the run unwinds. A signal the process was
// started ignoring (nohup, a background job) stays ignored.
void InstallStopHandlers();

// A write that failed with EPIPE, its reader gone, stops the run as the signal would (POSIX).
void ThrowIfBrokenPipe(int error);

// Whether a stop was asked for: a relaxed load of a lock-free flag, so any thread may ask.
bool StopRequested() noexcept;

// Throws HostStopped when a stop was asked for.
void ThrowIfStopRequested();

// Waits for up to `timeout`, less when a stop is asked for meanwhile or already was.
void WaitForStopRequest(std::chrono::milliseconds timeout);

// The run has unwound after a stop. On Windows the system ends the process as soon as the
// handler of a closed console returns, so that handler waits for this (or for its allowance
// to run out).
void StopCompleted();
