#pragma once

#include "host/hosting/hosted_instance.h"
#include "host/hosting/parameter_changes.h"
#include "platform/nonblocking.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// One track's path through its instance on the audio thread: the block buffers are allocated
// up front, so playing a block allocates nothing and touches no file.
class TrackLane
{
public:
  TrackLane(HostedInstance& instance, double sampleRate, std::size_t channels, int blockFrames);

  // Plays `frames` (at most the block size) through the instance at frame `position` of the
  // track, at the track's own sample rate, with the given transport state and automation.
  // `input` holds the block's frames of the track, interleaved: fewer than `frames` (none when
  // silent) where the track ends, and the rest of the block is silence. When `processed` is
  // given, the processed frames that belong to the track are stored there, interleaved.
  void playBlock(std::size_t position, int frames, bool transportPlaying,
                 std::span<const float> input, std::span<const AutomationPoint> automation = {},
                 std::span<float> processed = {}) STAVEMARK_NONBLOCKING;

  HostedInstance& instance() { return mInstance; }
  int blockFrames() const { return mBlockFrames; }

private:
  HostedInstance& mInstance;
  std::size_t mChannels;
  int mBlockFrames;
  std::array<std::vector<double>, 2> mInput;
  std::array<std::vector<double>, 2> mOutput;
  std::array<double*, 2> mInputPointers{};
  std::array<double*, 2> mOutputPointers{};
  std::unique_ptr<ParameterChanges> mChanges = std::make_unique<ParameterChanges>();
  std::unique_ptr<ParameterChanges> mOutputChanges = std::make_unique<ParameterChanges>();
  v3_process_context mContext{};
};

// How many of the block's `frames` at `position` lie within a track of `trackFrames`.
inline std::size_t FramesWithin(std::size_t trackFrames, std::size_t position, int frames)
{
  return position >= trackFrames
           ? 0
           : std::min(static_cast<std::size_t>(frames), trackFrames - position);
}
