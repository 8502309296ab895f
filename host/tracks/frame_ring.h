#pragma once

#include "platform/nonblocking.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Interleaved float frames passed in order from one thread to another: one writes, one reads,
// and neither waits or allocates.
class FrameRing
{
public:
  FrameRing(std::size_t capacityFrames, std::size_t channels);

  std::size_t channels() const { return mChannels; }
  std::size_t readable() const STAVEMARK_NONBLOCKING;
  std::size_t writable() const STAVEMARK_NONBLOCKING;
  // Copies `frames` frames, at most writable(), in after the last ones written.
  void write(const float* interleaved, std::size_t frames) STAVEMARK_NONBLOCKING;
  // Copies the `frames` oldest frames, at most readable(), out.
  void read(float* interleaved, std::size_t frames) STAVEMARK_NONBLOCKING;

private:
  std::size_t mCapacity;
  std::size_t mChannels;
  std::vector<float> mSamples;
  std::atomic<std::uint64_t> mWritten{0}; // frames, since the start
  std::atomic<std::uint64_t> mRead{0};
};
