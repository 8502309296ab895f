#pragma once

#include <atomic>
#include <cstdint>

// The capture generation, its sticky failure status and the stop flag. Every thread that works
// for a capture (the audio thread, the capture worker, an analysis waiting for its turn) reads
// these to learn whether its work is still wanted; a new generation invalidates all work of the
// old one without waiting for it.
class CaptureControl
{
public:
  uint64_t generation() const { return mGeneration.load(); }
  // Begins a new generation and returns it.
  uint64_t advanceGeneration() { return mGeneration.fetch_add(1) + 1; }
  // The counter an offline analysis watches to notice that it was cancelled.
  const std::atomic<uint64_t>& generationCounter() const { return mGeneration; }

  // The failure code of generation g, 0 when it has not failed.
  uint32_t failureOf(uint64_t g) const
  {
    const uint64_t status = mStatus.load();
    return status / kStatusScale == g ? static_cast<uint32_t>(status % kStatusScale) : 0;
  }
  bool hasFailed(uint64_t g) const { return failureOf(g) != 0; }

  // The first failure of a generation wins; an older generation never overwrites a newer one.
  void publishFailure(uint64_t g, uint32_t code)
  {
    if (code == 0)
      return;
    uint64_t status = mStatus.load();
    while (status / kStatusScale < g && !mStatus.compare_exchange_weak(status, g * kStatusScale + code))
    {
    }
  }

  void requestStop() { mStop.exchange(true); }
  bool stopping() const { return mStop.load(); }

  // Work for generation g is wanted while nothing stops it, replaced it or failed it.
  bool isWanted(uint64_t g) const { return !stopping() && generation() == g && !hasFailed(g); }

private:
  static constexpr uint64_t kStatusScale = 256; // status = generation × 256 + failure code

  std::atomic<uint64_t> mGeneration{1};
  std::atomic<uint64_t> mStatus{0};
  std::atomic<bool> mStop{false};
};
