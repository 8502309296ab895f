/*
 * Feeds one track, block by block, through its hosted instance. The constructor sizes each
 * channel's input and output buffer once and keeps pointers into them. playBlock fills the input,
 * builds the process data around those pointers and the two change lists, and calls process. It
 * then hands the instance's output changes to its controls.
 */
#include "host/track_lane.h"

#include <algorithm>

TrackLane::TrackLane(HostedInstance& instance, const AudioTrack& track, int blockFrames)
  : mInstance(instance), mTrack(track), mBlockFrames(blockFrames)
{
  for (std::size_t c = 0; c < track.channels.size(); ++c)
  {
    mInput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    mOutput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    // Taken after the final assign; nothing resizes the buffers later, so these pointers stay
    // valid for every block.
    mInputPointers[c] = mInput[c].data();
    mOutputPointers[c] = mOutput[c].data();
  }
}

void TrackLane::playBlock(std::size_t position, int frames, bool transportPlaying, bool silent,
                          std::span<const AutomationPoint> automation,
                          AudioTrack* processed) STAVEMARK_NONBLOCKING
{
  frames = std::clamp(frames, 0, mBlockFrames);
  const std::size_t channels = mTrack.channels.size();
  // Frames the track can supply: with 1000 frames, position 900 and 256 frames asked, 100 are
  // copied and the other 156 are zeroed below.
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

  // Each block carries only its own automation points.
  mChanges->Clear();
  for (const AutomationPoint& point : automation)
    mChanges->Add(point);
  mContext.state = transportPlaying ? V3_PROCESS_CTX_PLAYING : 0;
  mContext.sample_rate = mTrack.sampleRate;
  mContext.project_time_in_samples = static_cast<std::int64_t>(position);
  const auto channelCount = static_cast<std::int32_t>(channels);
  v3_audio_bus_buffers input{};
  input.num_channels = channelCount;
  input.channel_buffers_64 = mInputPointers.data();
  v3_audio_bus_buffers output{};
  output.num_channels = channelCount;
  output.channel_buffers_64 = mOutputPointers.data();
  v3_process_data data{};
  data.process_mode = V3_REALTIME;
  data.symbolic_sample_size = V3_SAMPLE_64;
  data.nframes = frames;
  data.num_input_buses = 1;
  data.num_output_buses = 1;
  data.inputs = &input;
  data.outputs = &output;
  data.input_params = mChanges->Interface();
  // Cleared before process so that only this block's output changes reach the controls.
  mOutputChanges->Clear();
  data.output_params = mOutputChanges->Interface();
  data.ctx = &mContext;
  mInstance.process(data);
  mInstance.controls().TakeOutputChanges(*mOutputChanges);

  // Only frames that came from the track are stored; the zero-filled tail is dropped.
  if (processed && available > 0)
    for (std::size_t c = 0; c < channels; ++c)
      std::copy_n(mOutput[c].begin(), available,
                  processed->channels[c].begin() + static_cast<std::ptrdiff_t>(position));
}
