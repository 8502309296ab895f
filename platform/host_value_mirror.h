#pragma once

#include "platform/nonblocking.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace iplug
{

// Each parameter's value as the host last knows it: the value the host set, or the one it was
// told. A value the plug-in sets itself (a gain its group applies, a preset the group chose)
// differs from it until the host has been told. Any thread; each entry is one atomic.
class HostValueMirror
{
public:
  static constexpr int kMaxParams = 64;

  // The parameters the host lists (bit i for index i); only those are ever told.
  void SetListed(std::uint64_t listed) { mListed = listed; }
  std::uint64_t Listed() const STAVEMARK_NONBLOCKING { return mListed; }

  // The host knows this value of the parameter.
  void Record(int paramIdx, double value) STAVEMARK_NONBLOCKING
  {
    if (IsListed(paramIdx))
      mKnown[static_cast<std::size_t>(paramIdx)].store(value, std::memory_order_relaxed);
  }

  // Whether the host knows this very value of a listed parameter.
  bool Knows(int paramIdx, double value) const STAVEMARK_NONBLOCKING
  {
    return IsListed(paramIdx) &&
           mKnown[static_cast<std::size_t>(paramIdx)].load(std::memory_order_relaxed) == value;
  }

private:
  bool IsListed(int paramIdx) const STAVEMARK_NONBLOCKING
  {
    return paramIdx >= 0 && paramIdx < kMaxParams && ((mListed >> paramIdx) & 1) != 0;
  }

  std::uint64_t mListed = 0;
  std::array<std::atomic<double>, kMaxParams> mKnown{};
};

} // namespace iplug
