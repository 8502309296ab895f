#include "platform/vst3/block_renderer.h"

#include "platform/plugin_base.h"

#include <algorithm>
#include <cstring>

namespace vst3
{
namespace
{

// The buffers of a bus are there when it has channels: a table and a buffer for each.
bool BusHasBuffers(const v3_audio_bus_buffers& bus) STAVEMARK_NONBLOCKING
{
  if (bus.num_channels < 0)
    return false;
  if (bus.num_channels == 0)
    return true;
  if (!bus.channel_buffers_64)
    return false;
  for (std::int32_t c = 0; c < bus.num_channels; ++c)
    if (!bus.channel_buffers_64[c])
      return false;
  return true;
}

} // namespace

bool BlockRenderer::FindBuffers(const v3_process_data& data,
                                Buffers& buffers) STAVEMARK_NONBLOCKING
{
  if (data.symbolic_sample_size != V3_SAMPLE_32 && data.symbolic_sample_size != V3_SAMPLE_64)
    return false;
  if ((data.num_input_buses > 0 && !data.inputs) || (data.num_output_buses > 0 && !data.outputs))
    return false;
  for (std::int32_t b = 0; b < data.num_input_buses; ++b)
    if (!BusHasBuffers(data.inputs[b]))
      return false;
  for (std::int32_t b = 0; b < data.num_output_buses; ++b)
    if (!BusHasBuffers(data.outputs[b]))
      return false;

  buffers.doublePrecision = data.symbolic_sample_size == V3_SAMPLE_64;
  const int inputChannels = data.num_input_buses > 0 ? data.inputs[0].num_channels : 0;
  buffers.outputChannels = data.num_output_buses > 0 ? data.outputs[0].num_channels : 0;
  buffers.channels = std::min({inputChannels, buffers.outputChannels, 2});
  if (inputChannels > 0)
    buffers.inputs = reinterpret_cast<void**>(data.inputs[0].channel_buffers_64);
  if (buffers.outputChannels > 0)
    buffers.outputs = reinterpret_cast<void**>(data.outputs[0].channel_buffers_64);
  return true;
}

tresult BlockRenderer::Render(const v3_process_data& data) STAVEMARK_NONBLOCKING
{
  Buffers buffers;
  if (data.nframes < 0 || !FindBuffers(data, buffers))
    return kInvalidArgument;
  // A host that passes no context leaves the transport as it last was.
  if (data.ctx)
    mTransportPlaying = (data.ctx->state & V3_PROCESS_CTX_PLAYING) != 0;

  v3_param_changes** changes = data.input_params;
  const std::int32_t queues = changes ? v3_cpp_obj(changes)->get_param_count(changes) : 0;
  mNextPoint.fill(0);
  std::int32_t done = 0;
  for (;;)
  {
    const std::int32_t next = ApplyChangesDue(changes, queues, done, data.nframes);
    if (done >= data.nframes)
      break;
    Play(buffers, done, next - done);
    done = next;
  }

  for (int c = buffers.channels; c < buffers.outputChannels; ++c)
  {
    const std::size_t sampleSize = buffers.doublePrecision ? sizeof(double) : sizeof(float);
    std::memset(buffers.outputs[c], 0, sampleSize * static_cast<std::size_t>(data.nframes));
  }
  for (std::int32_t b = 0; b < data.num_output_buses; ++b)
    data.outputs[b].channel_silence_bitset = 0;
  return kResultOk;
}

std::int32_t BlockRenderer::ApplyChangesDue(v3_param_changes** changes, std::int32_t queues,
                                            std::int32_t at,
                                            std::int32_t end) STAVEMARK_NONBLOCKING
{
  std::int32_t next = end;
  for (std::int32_t q = 0; q < queues; ++q)
  {
    const bool tracked = q < kMaxTrackedQueues;
    if (!tracked && at > 0)
      continue;
    v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, q);
    if (!queue)
      continue;
    const auto& calls = *v3_cpp_obj(queue);
    const v3_param_id id = calls.get_param_id(queue);
    const std::int32_t points = calls.get_point_count(queue);
    std::int32_t untracked = 0;
    std::int32_t& point = tracked ? mNextPoint[static_cast<std::size_t>(q)] : untracked;
    for (; point < points; ++point)
    {
      std::int32_t offset = 0;
      double value = 0.0;
      if (calls.get_point(queue, point, &offset, &value) != kResultOk)
        continue;
      if (tracked && offset > at && at < end)
      {
        next = std::min(next, offset);
        break;
      }
      mPlugin.SetParameterFromHost(static_cast<int>(id), value, std::clamp(offset, 0, end));
    }
  }
  return next;
}

void BlockRenderer::Play(const Buffers& buffers, std::int32_t start,
                         std::int32_t frames) STAVEMARK_NONBLOCKING
{
  if (buffers.doublePrecision)
  {
    PlayPiece(buffers, start, frames);
    return;
  }
  for (std::int32_t offset = 0; offset < frames; offset += kScratchFrames)
    PlayPiece(buffers, start + offset, std::min(kScratchFrames, frames - offset));
}

void BlockRenderer::PlayPiece(const Buffers& buffers, std::int32_t start,
                              std::int32_t frames) STAVEMARK_NONBLOCKING
{
  std::array<double*, 2> inputs{};
  std::array<double*, 2> outputs{};
  for (int c = 0; c < buffers.channels; ++c)
  {
    if (buffers.doublePrecision)
    {
      inputs[c] = static_cast<double*>(buffers.inputs[c]) + start;
      outputs[c] = static_cast<double*>(buffers.outputs[c]) + start;
    }
    else
    {
      const float* input = static_cast<const float*>(buffers.inputs[c]) + start;
      std::copy(input, input + frames, mScratch[c].begin());
      inputs[c] = outputs[c] = mScratch[c].data();
    }
  }
  mPlugin.ProcessBuffers(inputs.data(), outputs.data(), frames, buffers.channels,
                         mTransportPlaying);
  if (!buffers.doublePrecision)
    for (int c = 0; c < buffers.channels; ++c)
      std::copy(mScratch[c].begin(), mScratch[c].begin() + frames,
                static_cast<float*>(buffers.outputs[c]) + start);
}

} // namespace vst3
