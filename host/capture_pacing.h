#pragma once

#include <nlohmann/json.hpp>

// A host that plays faster than real time must not outrun an instance's capture: its ring
// holds 256 slots of up to 512 frames, short blocks may take a slot each, and a block that does
// not fit fails the capture. The instance's status tells how far its capture is behind
// ("captureBacklog", seconds) and how full its ring is ("captureRingShare").
inline constexpr double kMaxCaptureBacklogSeconds = 1.0;
inline constexpr double kMaxCaptureRingShare = 0.5;

// How many more seconds may be played to the instance, from the moment its status was read,
// before its capture is more than kMaxCaptureBacklogSeconds behind or its ring more than
// kMaxCaptureRingShare full. The backlog's own slots per second tell how fast the ring fills at
// the block sizes and levels being played.
double CaptureHeadroomSeconds(const nlohmann::json& status);
