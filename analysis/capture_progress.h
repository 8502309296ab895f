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
  // Share of the ring's slots waiting for the worker: a change of generation or format starts a
  // slot before the last one is full, so a ring can fill before the backlog is long.
  double ringShare = 0.0;
  double playbackSeconds = 0.0;  // pushed while playing
  double capturedSeconds = 0.0;  // pushed while playing at or above the learn threshold
  double peakDB = -100.0;        // peak of the last block pushed while playing
  uint32_t reason = kReasonNone;
  uint32_t failureCode = kFailureNone;
  bool queued = false;           // the closed capture waits for an analysis slot
  // The failure is kFailureNoReference because no band lay above the track's high-pass corner:
  // its sound lies above the analysed bands, so it cannot be learned. The plug-in shows it as
  // any failure of its code; an offline host tells the user which tracks it could not learn.
  bool noReferenceBand = false;
  // Audio handed over that the worker has not yet taken from its ring. A host that plays
  // faster than real time waits while this grows, so a busy machine slows it instead of
  // overflowing the ring.
  double backlogSeconds = 0.0;
};
