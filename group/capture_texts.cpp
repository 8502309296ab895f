#include "group/capture_texts.h"

const char* CaptureFailureText(int failureCode)
{
  switch (failureCode)
  {
    case 1: return "Unsupported capture format. Reset Learn to retry.";
    case 2: return "Capture queue overflow during Play. Reset Learn to retry.";
    case 3: return "Insufficient memory for Learn. Reset Learn to retry.";
    case 4: return "Analysis timeout (30 s). Reset Learn to retry.";
    case 5: return "No valid analysis reference. Reset Learn to retry.";
    default: return "Capture/analysis failed. Reset Learn to retry.";
  }
}

const char* CaptureReasonText(int reason, int failureCode)
{
  switch (reason)
  {
    case 1: return "normal stability";
    case 2: return "30 s capture buffer full";
    case 3: return "playback fallback (reduced confidence)";
    case 4: return "transport Stop; offline analysis";
    case 5: return CaptureFailureText(failureCode);
    default: return "capturing whole track; awaiting Stop";
  }
}

const char* CaptureCompletionWord(int reason)
{
  switch (reason)
  {
    case 1: return "stability";
    case 2: return "buffer-full";
    case 3: return "playback-fallback";
    case 4: return "transport-stop";
    case 5: return "capture-failed";
    default: return "none";
  }
}

const char* LearnLineStateText(bool learned, int reason, double playbackSeconds, double capturedSeconds)
{
  if (learned)
    return "READY";
  if (reason != 0)
    return "analysis pending / awaiting valid band";
  if (playbackSeconds >= 60.0 && capturedSeconds < 0.5)
    return "waiting: insufficient valid audio (need >=0.5 s)";
  return "LEARNING";
}
