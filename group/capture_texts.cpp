/*
 * Maps the capture reason and failure codes from analysis/capture_progress.h to the fixed words
 * and sentences the registry logs. Every function returns a string literal, so callers may keep
 * the pointers. A code that is not listed falls back to a default text instead of failing.
 */
#include "group/capture_texts.h"

const char* CaptureFailureText(int failureCode)
{
  switch (failureCode)
  {
    case kFailureUnsupportedFormat: return "Unsupported capture format. Reset Learn to retry.";
    case kFailureQueueOverflow: return "Capture queue overflow during Play. Reset Learn to retry.";
    case kFailureOutOfMemory: return "Insufficient memory for Learn. Reset Learn to retry.";
    case kFailureAnalysisTimeout: return "Analysis timeout (30 s). Reset Learn to retry.";
    case kFailureNoReference: return "No valid analysis reference. Reset Learn to retry.";
    default: return "Capture/analysis failed. Reset Learn to retry.";
  }
}

const char* CaptureReasonText(int reason, int failureCode)
{
  switch (reason)
  {
    case kReasonStability: return "normal stability";
    case kReasonBufferFull: return "30 s capture buffer full";
    case kReasonPlaybackFallback: return "playback fallback (reduced confidence)";
    case kReasonTransportStop: return "transport Stop; offline analysis";
    case kReasonFailed: return CaptureFailureText(failureCode);
    // Every reason not listed reads as a capture that is still open.
    default: return "capturing whole track; awaiting Stop";
  }
}

const char* CaptureCompletionWord(int reason)
{
  switch (reason)
  {
    case kReasonStability: return "stability";
    case kReasonBufferFull: return "buffer-full";
    case kReasonPlaybackFallback: return "playback-fallback";
    case kReasonTransportStop: return "transport-stop";
    case kReasonFailed: return "capture-failed";
    default: return "none";
  }
}

const char* LearnLineStateText(bool learned, int reason, double playbackSeconds, double capturedSeconds)
{
  if (learned)
    return "READY";
  // Checked before the audio test, so a closed capture with little audio still reads as pending.
  if (reason != 0)
    return "analysis pending / awaiting valid band";
  // Example: after 75 s of playback, 0.3 s captured gives the waiting text, while 0.5 s captured
  // gives LEARNING.
  if (playbackSeconds >= 60.0 && capturedSeconds < 0.5)
    return "waiting: insufficient valid audio (need >=0.5 s)";
  return "LEARNING";
}
