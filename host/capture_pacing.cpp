/*
 * Turns an instance's capture status into how many more seconds may be played to it.
 */
#include "host/capture_pacing.h"

#include <algorithm>

double CaptureHeadroomSeconds(const nlohmann::json& status)
{
  const double backlog = status.value("captureBacklog", 0.0);
  const double share = status.value("captureRingShare", 0.0);
  double headroom = kMaxCaptureBacklogSeconds - backlog;
  if (share > 0.0 && backlog > 0.0)
    headroom = std::min(headroom, (kMaxCaptureRingShare - share) * backlog / share);
  return std::max(headroom, 0.0);
}
