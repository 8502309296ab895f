/*
 * Estimates the memory a session's instances will hold and refuses a session that needs more than
 * is available. The available amount comes from the limit variable when it is set, and from the
 * system otherwise.
 */
#include "host/tracks/session_memory.h"

#include "analysis/captured_audio.h"
#include "host/system/host_error.h"
#include "host/system/system_calls.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Uses decimal units: 1500000000 bytes print as "1.5 GB", and 250000000 as "250.0 MB".
std::string Amount(std::uint64_t bytes)
{
  const auto value = static_cast<double>(bytes);
  std::array<char, 32> text{};
  if (value >= 1e9)
    std::snprintf(text.data(), text.size(), "%.1f GB", value / 1e9);
  else
    std::snprintf(text.data(), text.size(), "%.1f MB", value / 1e6);
  return text.data();
}

std::uint64_t MemoryAvailable()
{
  const char* limit = std::getenv(kMemoryLimitVariable);
  if (!limit)
    return AvailableMemoryBytes();
  std::uint64_t bytes = 0;
  const char* end = limit + std::strlen(limit);
  // The whole text must be an unsigned decimal number. Empty text, a sign, trailing characters or
  // a value too large for 64 bits all throw. A limit of 0 parses, but CheckSessionFitsMemory then
  // treats it as unknown.
  const auto [stop, error] = std::from_chars(limit, end, bytes);
  if (error != std::errc() || stop != end || stop == limit)
    throw HostInputError(std::string(kMemoryLimitVariable) + ": not a number of bytes");
  return bytes;
}
} // namespace

std::uint64_t CapturedFrames(std::uint64_t frames)
{
  constexpr std::uint64_t kChunk = CapturedAudio::kChunkFrames;
  // Rounds up to whole chunks: with a chunk of 1000 frames, 2500 frames become 3000, 3000 stays
  // 3000, and 0 stays 0.
  return (frames + kChunk - 1) / kChunk * kChunk;
}

std::uint64_t SessionMemoryBytes(std::span<const std::unique_ptr<TrackSource>> tracks)
{
  // The analyses' working memory is counted once per session, even when there are no tracks.
  std::uint64_t bytes = kConcurrentAnalyses * kAnalysisWorkingBytes;
  for (const auto& track : tracks)
  {
    const TrackInfo& info = track->info();
    // The capture in 32-bit floats, plus whatever the source itself keeps in memory.
    bytes += CapturedFrames(info.frames) * info.channels * sizeof(float) + track->heldBytes();
  }
  return bytes;
}

void CheckSessionFitsMemory(std::span<const std::unique_ptr<TrackSource>> tracks)
{
  const std::uint64_t needed = SessionMemoryBytes(tracks);
  const std::uint64_t available = MemoryAvailable();
  // Where the system does not say, nothing is known to be short.
  if (available > 0 && needed > available)
    throw HostInputError("the session needs " + Amount(needed) +
                         " of memory to capture its tracks, and " + Amount(available) +
                         " is available");
}
