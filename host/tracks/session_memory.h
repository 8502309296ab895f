#pragma once

#include "host/tracks/track_source.h"

#include <cstdint>
#include <memory>
#include <span>

// The environment variable that sets the memory a session may use, in bytes, in place of what
// the system has available: for tests of the refusal.
inline constexpr const char* kMemoryLimitVariable = "STAVEMARK_HOST_MEMORY_LIMIT";

// The working memory one analysis of a learn takes beside the capture it reads, with room to
// spare; two run at a time.
inline constexpr std::uint64_t kAnalysisWorkingBytes = 64ULL << 20;
inline constexpr std::uint64_t kConcurrentAnalyses = 2;

// The frames a capture of this many frames holds: the plug-in keeps it in whole chunks.
std::uint64_t CapturedFrames(std::uint64_t frames);

// What the session's instances will hold while it runs: each track's capture (its frames, in
// whole chunks, x channels x 4 bytes: the plug-in keeps 32-bit audio), the analyses' working
// memory, and the audio of the tracks held in memory.
std::uint64_t SessionMemoryBytes(std::span<const std::unique_ptr<TrackSource>> tracks);

// Throws HostInputError, naming what the session needs and what is available, when it does not
// fit in the memory available (see kMemoryLimitVariable).
void CheckSessionFitsMemory(std::span<const std::unique_ptr<TrackSource>> tracks);
