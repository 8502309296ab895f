#pragma once

#include "platform/nonblocking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// The largest magnitude of some samples, kept as the magnitude's bit pattern. The scans run on
// the audio thread for every learn block, so they compare integers, without a branch per
// sample: for non-negative doubles the integer order is the numeric order, and infinity and
// every NaN lie above the largest finite value.
namespace sample_peak
{
inline constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFFull;
inline constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000ull;

// `largest` grown by the magnitudes of samples[0 .. count-1], copied to copy on the way.
inline std::uint64_t CopyAndGrow(std::uint64_t largest, const double* samples, double* copy,
                                 int count) STAVEMARK_NONBLOCKING
{
  for (int i = 0; i < count; ++i)
  {
    copy[i] = samples[i];
    largest = std::max(largest, std::bit_cast<std::uint64_t>(samples[i]) & kMagnitudeBits);
  }
  return largest;
}

// `largest` grown by the magnitudes of the float samples[0 .. count-1], as the audio thread
// measures them once they are doubles.
inline std::uint64_t Grow(std::uint64_t largest, const float* samples, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i)
    largest = std::max(largest, std::bit_cast<std::uint64_t>(double{samples[i]}) & kMagnitudeBits);
  return largest;
}

// 20·log10 of the largest magnitude; -inf for silence or when a sample was not finite.
inline double ToDB(std::uint64_t largest) STAVEMARK_NONBLOCKING
{
  if (largest == 0 || largest >= kInfinityBits)
    return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(std::bit_cast<double>(largest));
}

// Whether a capture window whose largest magnitude is `largest` reaches the learn threshold:
// every sample finite, not silence, and the peak at or above thresholdDB. The offline host's
// scan before play judges the track's windows by the same rule.
inline bool ReachesThreshold(std::uint64_t largest, double thresholdDB) STAVEMARK_NONBLOCKING
{
  const double peakDB = ToDB(largest);
  return std::isfinite(peakDB) && std::isfinite(thresholdDB) && peakDB >= thresholdDB;
}
} // namespace sample_peak
