#pragma once

#include <cstdint>

// Why the capture of the current generation ended. A capture worker reports only none,
// transport stop and failed; the others belong to the vocabulary the status texts know.
enum CaptureReason : uint32_t
{
  kReasonNone = 0,
  kReasonStability = 1,
  kReasonBufferFull = 2,
  kReasonPlaybackFallback = 3,
  kReasonTransportStop = 4,
  kReasonFailed = 5,
};

enum CaptureFailure : uint32_t
{
  kFailureNone = 0,
  kFailureUnsupportedFormat = 1,
  kFailureQueueOverflow = 2,
  kFailureOutOfMemory = 3,
  kFailureAnalysisTimeout = 4,
  kFailureNoReference = 5,
};

// Progress of the current capture generation.
struct CaptureProgress
{
  double playbackSeconds = 0.0;  // pushed while playing
  double capturedSeconds = 0.0;  // pushed while playing at or above the learn threshold
  double peakDB = -100.0;        // peak of the last block pushed while playing
  uint32_t reason = kReasonNone;
  uint32_t failureCode = kFailureNone;
  bool queued = false;           // the closed capture waits for an analysis slot
  // How far the worker is behind the audio thread: seconds pushed but not taken in yet, and
  // the share of the ring's slots they occupy. A host that plays faster than real time keeps
  // both small, so the ring never overflows.
  double backlogSeconds = 0.0;
  double ringShare = 0.0;
};
