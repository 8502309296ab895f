/*
 * Plays a host block through the plug-in, split at the offsets of its parameter changes. Render
 * checks the block, reads the transport state and finds the buffers with FindBuffers. It then
 * loops: ApplyChangesDue applies what is due at the current frame and returns the next change's
 * offset, Play renders up to it, and TellHostOfOwnValues reports the plug-in's own values at that
 * span's start. mNextPoint keeps each tracked queue's read position across these passes and is
 * reset at the start of each block. 32-bit audio goes through scratch buffers in pieces. Unplayed
 * output channels are zeroed and all-zero channels flagged silent.
 */
#include "platform/vst3/block_renderer.h"

#include "platform/plugin_base.h"

#include <algorithm>
#include <cstring>

namespace vst3
{
namespace
{

// A bus's buffers are there when it has channels: a table and a buffer for each.
bool BusHasBuffers(const v3_audio_bus_buffers& bus) STAVEMARK_NONBLOCKING
{
  // A negative count is malformed; zero channels need no table at all.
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

// Converts samples in runs of a fixed length, which compilers turn into vector instructions
// at the optimisation levels of a release build; a plain loop of unknown length stays scalar
// there and costs as much as the plug-in's whole block.
template <typename From, typename To>
void ConvertSamples(const From* from, To* to, std::int32_t frames) STAVEMARK_NONBLOCKING
{
  constexpr std::int32_t kRun = 8;
  std::int32_t i = 0;
  for (; i + kRun <= frames; i += kRun)
    for (std::int32_t k = 0; k < kRun; ++k)
      to[i + k] = static_cast<To>(from[i + k]);
  for (; i < frames; ++i)
    to[i] = static_cast<To>(from[i]);
}

// Whether every sample is zero; a channel with sound answers at its first run.
template <typename Sample>
bool AllZero(const Sample* samples, std::int32_t frames) STAVEMARK_NONBLOCKING
{
  constexpr std::int32_t kRun = 8;
  std::int32_t i = 0;
  for (; i + kRun <= frames; i += kRun)
  {
    bool sound = false;
    for (std::int32_t k = 0; k < kRun; ++k)
      sound |= samples[i + k] != Sample(0);
    if (sound)
      return false;
  }
  for (; i < frames; ++i)
    if (samples[i] != Sample(0))
      return false;
  return true;
}

} // namespace

bool BlockRenderer::FindBuffers(const v3_process_data& data,
                                Buffers& buffers) STAVEMARK_NONBLOCKING
{
  const v3_audio_bus_buffers* input = data.num_input_buses > 0 ? data.inputs : nullptr;
  const v3_audio_bus_buffers* output = data.num_output_buses > 0 ? data.outputs : nullptr;
  // A missing output bus is not an error; then outputChannels is 0 and nothing is played.
  if (data.num_output_buses > 0 && (!output || !BusHasBuffers(*output)))
    return false;

  // The 64-bit pointer table is read as untyped pointers and cast by sample size later.
  buffers.doublePrecision = data.symbolic_sample_size == V3_SAMPLE_64;
  buffers.outputChannels = output ? output->num_channels : 0;
  if (buffers.outputChannels > 0)
    buffers.outputs = reinterpret_cast<void**>(output->channel_buffers_64);
  const int inputChannels = input ? std::max(input->num_channels, 0) : 0;
  // Example: a stereo input into a mono output plays 1 channel; with no input bus, 0 are played
  // and every output channel is zeroed below.
  buffers.channels = std::min({inputChannels, buffers.outputChannels, 2});
  // A bus the host deactivated may come without buffers: its channels are silence.
  buffers.silentInput = input && !BusHasBuffers(*input);
  if (inputChannels > 0 && !buffers.silentInput)
    buffers.inputs = reinterpret_cast<void**>(input->channel_buffers_64);
  return true;
}

tresult BlockRenderer::Render(const v3_process_data& data) STAVEMARK_NONBLOCKING
{
  if (data.nframes < 0 ||
      (data.symbolic_sample_size != V3_SAMPLE_32 && data.symbolic_sample_size != V3_SAMPLE_64))
    return kInvalidArgument;
  // A host that passes no context leaves the transport as it last was.
  // Reads only what kProcessContextRequirements names.
  if (data.ctx)
    mTransportPlaying = (data.ctx->state & V3_PROCESS_CTX_PLAYING) != 0;

  Buffers buffers;
  // A block of no frames is how a host flushes parameter changes, often without buffers.
  if (data.nframes == 0 || !FindBuffers(data, buffers))
  {
    ApplyAllChanges(data);
    TellHostOfOwnValues(data.output_params, 0);
    return data.nframes == 0 ? kResultOk : kInvalidArgument;
  }

  v3_param_changes** changes = data.input_params;
  const std::int32_t queues = changes ? v3_cpp_obj(changes)->get_param_count(changes) : 0;
  // Untracked queues past kMaxTrackedQueues use a local counter instead.
  std::fill_n(mNextPoint.begin(), std::clamp(queues, 0, kMaxTrackedQueues), 0);
  std::int32_t done = 0;
  // Example: 256 frames and one change at 100. The pass at 0 returns 100 and plays 0..100. The
  // pass at 100 applies it and plays 100..256. The pass at 256 applies any points at or past the
  // end (their offsets clamped to 256) before breaking.
  for (;;)
  {
    const std::int32_t next = ApplyChangesDue(changes, queues, done, data.nframes);
    if (done >= data.nframes)
      break;
    Play(buffers, done, next - done);
    TellHostOfOwnValues(data.output_params, done);
    done = next;
  }

  const std::size_t sampleSize = buffers.doublePrecision ? sizeof(double) : sizeof(float);
  // These channels are zeroed for the whole block; the byte size follows the sample precision.
  for (int c = buffers.channels; c < buffers.outputChannels; ++c)
    std::memset(buffers.outputs[c], 0, sampleSize * static_cast<std::size_t>(data.nframes));
  // Every bus's flags are cleared, but only bus 0 carries the played channels and gets computed
  // flags.
  for (std::int32_t b = 0; b < data.num_output_buses; ++b)
    data.outputs[b].channel_silence_bitset = 0;
  if (data.num_output_buses > 0)
    data.outputs[0].channel_silence_bitset = SilentChannels(buffers, data.nframes);
  return kResultOk;
}

std::uint64_t BlockRenderer::SilentChannels(const Buffers& buffers,
                                            std::int32_t frames) STAVEMARK_NONBLOCKING
{
  std::uint64_t silent = 0;
  // The bitset has 64 bits, so channels past 64 are never flagged.
  for (int c = 0; c < std::min(buffers.outputChannels, 64); ++c)
  {
    // The channels past those played were just silenced.
    const bool zero =
        c >= buffers.channels ||
        (buffers.doublePrecision ? AllZero(static_cast<const double*>(buffers.outputs[c]), frames)
                                 : AllZero(static_cast<const float*>(buffers.outputs[c]), frames));
    if (zero)
      silent |= std::uint64_t{1} << c;
  }
  return silent;
}

void BlockRenderer::ApplyAllChanges(const v3_process_data& data) STAVEMARK_NONBLOCKING
{
  v3_param_changes** changes = data.input_params;
  if (!changes)
    return;
  const std::int32_t queues = v3_cpp_obj(changes)->get_param_count(changes);
  std::fill_n(mNextPoint.begin(), std::clamp(queues, 0, kMaxTrackedQueues), 0);
  ApplyChangesDue(changes, queues, 0, 0);
}

void BlockRenderer::TellHostOfOwnValues(v3_param_changes** output,
                                        std::int32_t offset) STAVEMARK_NONBLOCKING
{
  if (!output)
    return;
  mPlugin.TellHostOfOwnValues([output, offset](int paramIdx, double normalized) {
    v3_param_id id = static_cast<v3_param_id>(paramIdx);
    std::int32_t index = 0;
    v3_param_value_queue** queue = v3_cpp_obj(output)->add_param_data(output, &id, &index);
    return queue && v3_cpp_obj(queue)->add_point(queue, offset, normalized, &index) == kResultOk;
  });
}

std::int32_t BlockRenderer::ApplyChangesDue(v3_param_changes** changes, std::int32_t queues,
                                            std::int32_t at,
                                            std::int32_t end) STAVEMARK_NONBLOCKING
{
  std::int32_t next = end;
  for (std::int32_t q = 0; q < queues; ++q)
  {
    const bool tracked = q < kMaxTrackedQueues;
    // An untracked queue restarts at point 0 each pass, so it is read only in the first pass, at
    // frame 0, where all its points apply.
    if (!tracked && at > 0)
      continue;
    v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, q);
    if (!queue)
      continue;
    const auto& calls = *v3_cpp_obj(queue);
    const v3_param_id id = calls.get_param_id(queue);
    const std::int32_t points = calls.get_point_count(queue);
    std::int32_t untracked = 0;
    // A tracked queue resumes where the previous pass stopped.
    std::int32_t& point = tracked ? mNextPoint[static_cast<std::size_t>(q)] : untracked;
    for (; point < points; ++point)
    {
      std::int32_t offset = 0;
      double value = 0.0;
      // An unreadable point is skipped; the loop's increment moves past it.
      if (calls.get_point(queue, point, &offset, &value) != kResultOk)
        continue;
      // The break leaves point on this change, so the pass that reaches its offset applies it.
      // When at equals end, nothing breaks and the rest apply.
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
  // 64-bit audio plays in one piece directly in the host's buffers; 32-bit pieces are limited by
  // the scratch size.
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
      outputs[c] = static_cast<double*>(buffers.outputs[c]) + start;
      // With a silent input, the plug-in reads the zeroed output buffer in place as its input.
      inputs[c] = outputs[c];
      if (buffers.silentInput)
        std::fill_n(outputs[c], frames, 0.0);
      else
        inputs[c] = static_cast<double*>(buffers.inputs[c]) + start;
    }
    else
    {
      // The 32-bit path converts the input into mScratchIn, has the plug-in write mScratchOut, and
      // converts back after processing.
      if (buffers.silentInput)
        std::fill_n(mScratchIn[c].begin(), frames, 0.0);
      else
      {
        ConvertSamples(static_cast<const float*>(buffers.inputs[c]) + start,
                       mScratchIn[c].data(), frames);
      }
      inputs[c] = mScratchIn[c].data();
      outputs[c] = mScratchOut[c].data();
    }
  }
  // Called even with 0 channels, e.g. when no input bus exists.
  mPlugin.ProcessBuffers(inputs.data(), outputs.data(), frames, buffers.channels,
                         mTransportPlaying);
  if (!buffers.doublePrecision)
    for (int c = 0; c < buffers.channels; ++c)
      ConvertSamples(mScratchOut[c].data(), static_cast<float*>(buffers.outputs[c]) + start,
                     frames);
}

} // namespace vst3
