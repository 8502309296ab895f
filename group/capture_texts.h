#pragma once

#include "analysis/capture_progress.h"

// Words and sentences that describe a capture in the registry's log lines and status records,
// by the capture reason (CaptureReason) and the failure code (CaptureFailure).

// The sentence for a failed capture; every one ends with "Reset Learn to retry."
const char* CaptureFailureText(int failureCode);

// Why the capture closed, for the learn line.
const char* CaptureReasonText(int reason, int failureCode);

// How the capture completed, for the pending-learn report ("none" while it has not).
const char* CaptureCompletionWord(int reason);

// The learn line's state: READY, analysis pending, too little audio after a minute, or learning.
const char* LearnLineStateText(bool learned, int reason, double playbackSeconds, double capturedSeconds);
