#pragma once

#include "analysis/capture_progress.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Drives capture workers and engines the way a host's audio thread does.
namespace capture_test
{
// Polls `done` every millisecond until it holds or `timeout` passes.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done())
  {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A host that feeds audio faster than real time lets a capture fall at most this far behind
// what it has played, so a slow or busy worker slows the feed instead of overflowing the ring.
constexpr double kMaxBacklogSeconds = 1.0;

// Waits until the capture that `progress` reports is within the backlog; false when it is not
// within a generous deadline.
inline bool KeepUp(const std::function<CaptureProgress()>& progress)
{
  return WaitFor([&] { return progress().backlogSeconds <= kMaxBacklogSeconds; },
                 std::chrono::seconds(60));
}

// A track split into host blocks; every channel plays the same mono signal.
class BlockFeeder
{
public:
  BlockFeeder(const std::vector<double>& mono, int channels, int blockFrames)
    : mMono(mono), mChannels(static_cast<size_t>(channels)), mBlockFrames(blockFrames)
  {
  }

  bool done() const { return mPosition >= mMono.size(); }

  // The next block's channel pointers and frame count.
  int next(std::vector<const double*>& channels)
  {
    const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(mBlockFrames), mMono.size() - mPosition));
    channels.assign(mChannels, mMono.data() + mPosition);
    mPosition += static_cast<size_t>(frames);
    return frames;
  }

private:
  const std::vector<double>& mMono;
  size_t mChannels;
  int mBlockFrames;
  size_t mPosition = 0;
};
} // namespace capture_test
