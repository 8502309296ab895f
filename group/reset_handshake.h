#pragma once

#include <atomic>

// The states of an instance's learn reset, by their numbers in log lines and status records.
enum class ResetState : int
{
  kIdle = 0,                     // no reset, no engine section
  kRequested = 1,                // a reset was requested while no section ran
  kSectionRunning = 2,           // the audio block, the monitor or a restore holds the engine
  kRequestedDuringSection = 3,   // a reset was requested while the section ran
  kSectionReleased = 4,          // the section let go of the learn state; the monitor completes
  kCompleting = 5,               // the monitor completes the reset
};

// The handshake between the audio thread, the requesters and the group monitor over one
// instance's engine and learn state. Nobody waits in it: each transition is one atomic step
// that either happens or tells the caller it did not.
class ResetHandshake
{
public:
  ResetState state() const { return mState.load(); }

  // Requested, waiting for its completion or completing.
  bool isResetting() const
  {
    const ResetState s = state();
    return s != ResetState::kIdle && s != ResetState::kSectionRunning;
  }

  // Main thread. Marks a reset as requested; a section that runs meanwhile hands it on when
  // it ends. Retried while a section enters or leaves, so a request is never lost.
  void request()
  {
    ResetState s = state();
    while ((s == ResetState::kIdle || s == ResetState::kSectionRunning) &&
           !mState.compare_exchange_weak(s, s == ResetState::kSectionRunning
                                              ? ResetState::kRequestedDuringSection
                                              : ResetState::kRequested))
    {
    }
  }

  // The engine section: entered only from idle.
  bool tryEnterSection()
  {
    ResetState expected = ResetState::kIdle;
    return mState.compare_exchange_strong(expected, ResetState::kSectionRunning);
  }

  // Ends the section. True when a reset was requested meanwhile: the holder then lets go of
  // the learn state and calls releaseToMonitor.
  bool leaveSection()
  {
    ResetState expected = ResetState::kSectionRunning;
    return !mState.compare_exchange_strong(expected, ResetState::kIdle) &&
           expected == ResetState::kRequestedDuringSection;
  }
  void releaseToMonitor() { mState = ResetState::kSectionReleased; }

  // A restore that cannot get the section from a holder that does not leave hands the engine
  // to a reset instead. False when the section ended or a reset came first.
  bool handSectionToReset()
  {
    ResetState expected = ResetState::kSectionRunning;
    return mState.compare_exchange_strong(expected, ResetState::kRequestedDuringSection);
  }

  // Monitor: takes a requested or released reset for completion.
  bool tryBeginCompletion()
  {
    ResetState expected = ResetState::kRequested;
    if (mState.compare_exchange_strong(expected, ResetState::kCompleting))
      return true;
    expected = ResetState::kSectionReleased;
    return mState.compare_exchange_strong(expected, ResetState::kCompleting);
  }
  // The learn state is busy: the next tick tries again.
  void postponeCompletion() { mState = ResetState::kSectionReleased; }
  void finishCompletion() { mState = ResetState::kIdle; }

  // Places the handshake in a given state, for tests that start from one.
  void overwrite(ResetState s) { mState = s; }

private:
  std::atomic<ResetState> mState{ResetState::kIdle};
};
