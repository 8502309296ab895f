/*
 * Turns one instance's capture status into how many more seconds may be played before a pacing
 * limit binds.
 */
#include "host/session/capture_pacing.h"

#include <algorithm>

double CaptureHeadroomSeconds(const nlohmann::json& status, double sampleRate)
{
  const double backlog = status.value("captureBacklog", 0.0);
  const double share = status.value("captureRingShare", 0.0);
  const double fullRingSeconds = kCaptureRingFrames / sampleRate;
  double headroom =
    std::min(kMaxCaptureBacklogSeconds, kMaxCaptureRingShare * fullRingSeconds) - backlog;
  // The ring fills at share/backlog per second: 0.1 full at 0.2 s behind leaves 0.8 s.
  if (share > 0.0 && backlog > 0.0)
    headroom = std::min(headroom, (kMaxCaptureRingShare - share) * backlog / share);
  return std::max(headroom, 0.0);
}
