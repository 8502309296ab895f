#pragma once

#include <nlohmann/json.hpp>

// A host that plays faster than real time must not outrun an instance's capture: its ring
// holds 256 slots of up to 512 frames, and a block that does not fit fails the capture. The
// instance's status tells how far its capture is behind ("captureBacklog", seconds) and how
// full its ring is ("captureRingShare").
inline constexpr double kCaptureRingFrames = 256 * 512;
inline constexpr double kMaxCaptureBacklogSeconds = 1.0;
inline constexpr double kMaxCaptureRingShare = 0.5;

// How many more seconds may be played to the instance at sampleRate, from the moment its
// status was read, before its capture is more than kMaxCaptureBacklogSeconds behind or its ring
// more than kMaxCaptureRingShare full: full slots at high rates, or as many slots per second as
// the backlog itself shows when slots are published before they are full.
double CaptureHeadroomSeconds(const nlohmann::json& status, double sampleRate);
