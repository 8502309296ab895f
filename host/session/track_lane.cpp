/*
 * Carries one block of a track through its hosted instance. The interleaved float input is spread
 * into per-channel double buffers made once in the constructor. The position, transport state and
 * automation go into the process context and the parameter queues. The instance processes the
 * block, its output parameter changes go back to its controls, and the output is interleaved back
 * into floats.
 */
#include "host/session/track_lane.h"

#include <algorithm>

TrackLane::TrackLane(HostedInstance& instance, double sampleRate, std::size_t channels,
                     int blockFrames)
  : mInstance(instance), mChannels(channels), mBlockFrames(blockFrames)
{
  // The arrays hold two slots, so channels must be at most two; the stored pointers stay valid
  // because these vectors are never resized afterwards.
  for (std::size_t c = 0; c < channels; ++c)
  {
    mInput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    mOutput[c].assign(static_cast<std::size_t>(blockFrames), 0.0);
    mInputPointers[c] = mInput[c].data();
    mOutputPointers[c] = mOutput[c].data();
  }
  mContext.sample_rate = sampleRate;
}

void TrackLane::playBlock(std::size_t position, int frames, bool transportPlaying,
                          std::span<const float> input,
                          std::span<const AutomationPoint> automation,
                          std::span<float> processed) STAVEMARK_NONBLOCKING
{
  // Keeps the block within the buffers' length; a negative count becomes zero.
  frames = std::clamp(frames, 0, mBlockFrames);
  const std::size_t channels = mChannels;
  // The frames the input really holds; e.g. 100 interleaved stereo samples for a 512-frame block
  // give 50, and frames 50 to 511 are zeroed below.
  const std::size_t available = std::min(input.size() / channels, static_cast<std::size_t>(frames));
  for (std::size_t c = 0; c < channels; ++c)
  {
    for (std::size_t f = 0; f < available; ++f)
      mInput[c][f] = input[f * channels + c];
    std::fill(mInput[c].begin() + static_cast<std::ptrdiff_t>(available),
              mInput[c].begin() + frames, 0.0);
  }

  // The input queue is refilled on every block, so each automation point reaches only the block it
  // was passed with.
  mChanges->Clear();
  for (const AutomationPoint& point : automation)
    mChanges->Add(point);
  mContext.state = transportPlaying ? V3_PROCESS_CTX_PLAYING : 0;
  mContext.project_time_in_samples = static_cast<std::int64_t>(position);
  const auto channelCount = static_cast<std::int32_t>(channels);
  v3_audio_bus_buffers inputBus{};
  inputBus.num_channels = channelCount;
  inputBus.channel_buffers_64 = mInputPointers.data();
  v3_audio_bus_buffers outputBus{};
  outputBus.num_channels = channelCount;
  outputBus.channel_buffers_64 = mOutputPointers.data();
  v3_process_data data{};
  data.process_mode = V3_REALTIME;
  data.symbolic_sample_size = V3_SAMPLE_64;
  data.nframes = frames;
  data.num_input_buses = 1;
  data.num_output_buses = 1;
  data.inputs = &inputBus;
  data.outputs = &outputBus;
  data.input_params = mChanges->Interface();
  mOutputChanges->Clear();
  data.output_params = mOutputChanges->Interface();
  data.ctx = &mContext;
  mInstance.process(data);
  // The instance's output parameter changes go to its controls after every block, so they are
  // never carried over into the next one.
  mInstance.controls().TakeOutputChanges(*mOutputChanges);

  // Writes only frames that both came from the track and fit in `processed`; an empty span writes
  // nothing.
  const std::size_t kept = std::min(available, processed.size() / channels);
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t f = 0; f < kept; ++f)
      processed[f * channels + c] = static_cast<float>(mOutput[c][f]);
}
