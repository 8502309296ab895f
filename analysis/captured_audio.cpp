#include "analysis/captured_audio.h"

#include <algorithm>

void CapturedAudio::append(const CaptureSlot& slot, int channels)
{
  if (mAppendedFrames == 0)
    mChunkChannels = std::clamp(channels, 1, CaptureSlot::kChannels);
  const int copied = std::min({channels, static_cast<int>(slot.channels), mChunkChannels});
  for (uint32_t i = 0; i < slot.frames; ++i, ++mAppendedFrames)
  {
    const uint64_t position = mAppendedFrames % kChunkFrames;
    if (position == 0)
      mChunks.push_back(std::make_unique<float[]>(static_cast<size_t>(mChunkChannels) * kChunkFrames));
    float* chunk = mChunks.back().get();
    for (int c = 0; c < copied; ++c)
      chunk[static_cast<size_t>(c) * kChunkFrames + position] = static_cast<float>(slot.samples[c][i]);
  }
}

std::vector<std::vector<double>> CapturedAudio::gather(int channels)
{
  std::vector<std::vector<double>> audio;
  if (channels > 0)
  {
    audio.assign(static_cast<size_t>(channels), std::vector<double>(mAppendedFrames, 0.0));
    const int copied = std::min(channels, mChunkChannels);
    for (size_t k = 0; k < mChunks.size(); ++k)
    {
      const uint64_t start = k * kChunkFrames;
      const uint64_t count = std::min<uint64_t>(kChunkFrames, mAppendedFrames - start);
      for (int c = 0; c < copied; ++c)
      {
        const float* source = mChunks[k].get() + static_cast<size_t>(c) * kChunkFrames;
        std::copy(source, source + count, audio[static_cast<size_t>(c)].begin() + static_cast<ptrdiff_t>(start));
      }
      mChunks[k].reset();
    }
  }
  clear();
  return audio;
}

void CapturedAudio::clear()
{
  mChunks.clear();
  mChunks.shrink_to_fit();
  mAppendedFrames = 0;
}

size_t CapturedAudio::bytesHeld() const
{
  return mChunks.size() * (static_cast<size_t>(mChunkChannels) * kChunkFrames * sizeof(float) +
                           sizeof(std::unique_ptr<float[]>));
}
