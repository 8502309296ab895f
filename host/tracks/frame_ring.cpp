/*
 * A single-writer, single-reader ring of interleaved float frames. Two 64-bit counters count the
 * frames written and read since the start. Their difference is how full the ring is, and a counter
 * modulo the capacity gives its slot. The writer copies its samples before a release store of
 * mWritten, which the reader's acquire load in readable() pairs with. The reader likewise releases
 * mRead only after copying out, so writable() never offers slots that still hold unread frames.
 */
#include "host/tracks/frame_ring.h"

#include <algorithm>

FrameRing::FrameRing(std::size_t capacityFrames, std::size_t channels)
  : mCapacity(capacityFrames), mChannels(channels), mSamples(capacityFrames * channels)
{
}

std::size_t FrameRing::readable() const STAVEMARK_NONBLOCKING
{
  // Unsigned subtraction gives the frames waiting, even if a counter wraps.
  return static_cast<std::size_t>(mWritten.load(std::memory_order_acquire) -
                                  mRead.load(std::memory_order_relaxed));
}

std::size_t FrameRing::writable() const STAVEMARK_NONBLOCKING
{
  return mCapacity - static_cast<std::size_t>(mWritten.load(std::memory_order_relaxed) -
                                              mRead.load(std::memory_order_acquire));
}

void FrameRing::write(const float* interleaved, std::size_t frames) STAVEMARK_NONBLOCKING
{
  const std::uint64_t written = mWritten.load(std::memory_order_relaxed);
  // Example: capacity 100, 250 frames written so far, 70 to write: start is 50, the first copy
  // fills slots 50 to 99 and the other 20 frames wrap to slot 0.
  const auto start = static_cast<std::size_t>(written % mCapacity);
  const std::size_t first = std::min(frames, mCapacity - start);
  std::copy_n(interleaved, first * mChannels, mSamples.begin() + start * mChannels);
  // This copy is zero-length when the frames do not reach the end of the buffer.
  std::copy_n(interleaved + first * mChannels, (frames - first) * mChannels, mSamples.begin());
  // The store comes after both copies, so a reader that sees the new count also sees the samples.
  mWritten.store(written + frames, std::memory_order_release);
}

void FrameRing::read(float* interleaved, std::size_t frames) STAVEMARK_NONBLOCKING
{
  const std::uint64_t read = mRead.load(std::memory_order_relaxed);
  const auto start = static_cast<std::size_t>(read % mCapacity);
  const std::size_t first = std::min(frames, mCapacity - start);
  std::copy_n(mSamples.begin() + start * mChannels, first * mChannels, interleaved);
  std::copy_n(mSamples.begin(), (frames - first) * mChannels, interleaved + first * mChannels);
  mRead.store(read + frames, std::memory_order_release);
}
