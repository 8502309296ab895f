#include "host/track_lane.h"

#include <algorithm>

TrackLane::TrackLane(HostedInstance& instance, const AudioTrack& track, int blockFrames)
  : mInstance(instance), mTrack(track), mBlockFrames(blockFrames)
{
  for (std::size_t c = 0; c < track.channels.size(); ++c)
  {
    mInput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    mOutput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    mInputPointers[c] = mInput[c].data();
    mOutputPointers[c] = mOutput[c].data();
  }
}

void TrackLane::playBlock(std::size_t position, int frames, bool transportPlaying, bool silent,
                          std::span<const vst3::ParameterChange> automation,
                          AudioTrack* output) STAVEMARK_NONBLOCKING
{
  frames = std::clamp(frames, 0, mBlockFrames);
  const std::size_t channels = mTrack.channels.size();
  const std::size_t available =
    silent || position >= mTrack.frames()
      ? 0
      : std::min(static_cast<std::size_t>(frames), mTrack.frames() - position);
  for (std::size_t c = 0; c < channels; ++c)
  {
    const auto end = mInput[c].begin() + static_cast<std::ptrdiff_t>(available);
    if (available > 0)
      std::copy_n(mTrack.channels[c].begin() + static_cast<std::ptrdiff_t>(position), available,
                  mInput[c].begin());
    std::fill(end, mInput[c].begin() + frames, 0.0);
  }

  vst3::ProcessData data;
  data.numSamples = frames;
  data.numChannels = static_cast<std::int32_t>(channels);
  data.inputs = mInputPointers.data();
  data.outputs = mOutputPointers.data();
  data.transportPlaying = transportPlaying;
  data.parameterChanges = automation.data();
  data.numParameterChanges = static_cast<std::int32_t>(automation.size());
  mInstance.process(data);

  if (output && available > 0)
    for (std::size_t c = 0; c < channels; ++c)
      std::copy_n(mOutput[c].begin(), available,
                  output->channels[c].begin() + static_cast<std::ptrdiff_t>(position));
}
