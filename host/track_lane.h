#pragma once

#include "host/audio_track.h"
#include "host/hosted_instance.h"
#include "host/parameter_changes.h"
#include "platform/nonblocking.h"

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
  TrackLane(HostedInstance& instance, const AudioTrack& track, int blockFrames);

  // Plays `frames` (at most the block size) from frame `position` of the track (silence past
  // its end, or always when `silent`) through the instance, with the given transport state and
  // automation. When `output` is given, the processed frames that belong to the track are
  // stored there at the same position.
  void playBlock(std::size_t position, int frames, bool transportPlaying, bool silent,
                 std::span<const AutomationPoint> automation = {},
                 AudioTrack* output = nullptr) STAVEMARK_NONBLOCKING;

  HostedInstance& instance() { return mInstance; }
  const AudioTrack& track() const { return mTrack; }
  int blockFrames() const { return mBlockFrames; }

private:
  HostedInstance& mInstance;
  const AudioTrack& mTrack;
  int mBlockFrames;
  std::array<std::vector<double>, 2> mInput;
  std::array<std::vector<double>, 2> mOutput;
  std::array<double*, 2> mInputPointers{};
  std::array<double*, 2> mOutputPointers{};
  std::unique_ptr<ParameterChanges> mChanges = std::make_unique<ParameterChanges>();
  std::unique_ptr<ParameterChanges> mOutputChanges = std::make_unique<ParameterChanges>();
  v3_process_context mContext{};
};
