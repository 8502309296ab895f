/*
 * Stores the capture's frames as float in chunks of kChunkFrames frames, each laid out channel
 * after channel, so frame f of channel c lives in chunk f / kChunkFrames at c * kChunkFrames + f %
 * kChunkFrames. append fills the last chunk and opens a new one whenever the frame count reaches a
 * chunk boundary; read and prefetch walk the same layout; clear drops every chunk and the count.
 */
#include "analysis/captured_audio.h"

#include <algorithm>

void CapturedAudio::append(const CaptureSlot& slot, int channels)
{
  // The first append fixes the chunk layout; later appends keep it and copy at most mChunkChannels
  // channels.
  if (mAppendedFrames == 0)
    mChunkChannels = std::clamp(channels, 1, CaptureSlot::kChannels);
  const int copied = std::min({channels, static_cast<int>(slot.channels), mChunkChannels});
  // In runs that end where a chunk does.
  for (uint32_t done = 0; done < slot.frames;)
  {
    // With 262140 frames appended and a slot of 10 frames, the first run takes 4 frames and the
    // second opens a new chunk at position 0 and takes 6.
    const auto position = static_cast<size_t>(mAppendedFrames % kChunkFrames);
    if (position == 0)
      mChunks.push_back(
          std::make_unique<float[]>(static_cast<size_t>(mChunkChannels) * kChunkFrames));
    const auto run =
        static_cast<uint32_t>(std::min<size_t>(slot.frames - done, kChunkFrames - position));
    float* chunk = mChunks.back().get();
    // Channels not copied stay zero, since make_unique of an array value-initializes the new
    // chunk.
    for (int c = 0; c < copied; ++c)
      std::transform(slot.samples[c] + done, slot.samples[c] + done + run,
                     chunk + static_cast<size_t>(c) * kChunkFrames + position,
                     [](double sample) { return static_cast<float>(sample); });
    done += run;
    mAppendedFrames += run;
  }
}

// Nothing is bounds-checked: start + count must lie within frames() and channel below channels().
void CapturedAudio::read(int channel, std::size_t start, int count, double gain, double* out) const
{
  const auto offset = static_cast<std::size_t>(channel) * kChunkFrames;
  for (int done = 0; done < count;)
  {
    const std::size_t frame = start + static_cast<std::size_t>(done);
    const std::size_t position = frame % kChunkFrames;
    const auto length =
        static_cast<int>(std::min(static_cast<std::size_t>(count - done), kChunkFrames - position));
    const float* source = mChunks[frame / kChunkFrames].get() + offset + position;
    for (int i = 0; i < length; ++i)
      out[done + i] = static_cast<double>(source[i]) * gain;
    done += length;
  }
}

void CapturedAudio::prefetch(int channel, std::size_t start, int count) const
{
  // One prefetch per 64-byte span of 16 floats; end is clamped to frames(), so no chunk past the
  // last is indexed.
  constexpr std::size_t kLine = 64 / sizeof(float);
  const auto offset = static_cast<std::size_t>(channel) * kChunkFrames;
  const std::size_t end = std::min(start + static_cast<std::size_t>(std::max(count, 0)), frames());
  for (std::size_t frame = start; frame < end; frame += kLine)
    __builtin_prefetch(mChunks[frame / kChunkFrames].get() + offset + frame % kChunkFrames);
}

void CapturedAudio::clear()
{
  mChunks.clear();
  // shrink_to_fit releases the vector's own storage too; mChunkChannels stays until the next first
  // append sets it.
  mChunks.shrink_to_fit();
  mAppendedFrames = 0;
}

size_t CapturedAudio::bytesHeld() const
{
  return mChunks.size() * (static_cast<size_t>(mChunkChannels) * kChunkFrames * sizeof(float) +
                           sizeof(std::unique_ptr<float[]>));
}
