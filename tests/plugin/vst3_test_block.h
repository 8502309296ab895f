#pragma once

#include "host/hosting/parameter_changes.h"
#include "platform/vst3/interfaces.h"

#include <type_traits>
#include <vector>

// One block of 64-bit or 32-bit stereo audio as a VST 3 host hands it to an instance: a level
// on the left and its negative on the right, the parameter changes of the block and a playing
// transport.
template <typename Sample>
struct Block
{
  explicit Block(int frames, Sample value = Sample(0.5))
      : left(static_cast<std::size_t>(frames), value),
        right(static_cast<std::size_t>(frames), -value)
  {
    channels[0] = left.data();
    channels[1] = right.data();
    bus.num_channels = 2;
    if constexpr (std::is_same_v<Sample, double>)
      bus.channel_buffers_64 = channels;
    else
      bus.channel_buffers_32 = channels;
    context.state = V3_PROCESS_CTX_PLAYING;
    data.symbolic_sample_size = std::is_same_v<Sample, double> ? V3_SAMPLE_64 : V3_SAMPLE_32;
    data.nframes = frames;
    data.num_input_buses = data.num_output_buses = 1;
    data.inputs = data.outputs = &bus;
    data.input_params = changes.Interface();
    data.ctx = &context;
  }

  std::vector<Sample> left;
  std::vector<Sample> right;
  Sample* channels[2] = {};
  v3_audio_bus_buffers bus{};
  v3_process_context context{};
  ParameterChanges changes;
  v3_process_data data{};
};
