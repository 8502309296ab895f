#include "analysis/capture_ring.h"

#include <algorithm>
#include <cstring>

namespace
{
void AppendRun(CaptureSlot& slot, int frames, bool hasAudio) STAVEMARK_NONBLOCKING
{
  CaptureRun* last = slot.runCount > 0 ? &slot.runs[slot.runCount - 1] : nullptr;
  if (last && last->hasAudio == hasAudio)
    last->frames = static_cast<uint16_t>(last->frames + frames);
  else
    slot.runs[slot.runCount++] = {static_cast<uint16_t>(frames), hasAudio};
}
} // namespace

CaptureRing::CaptureRing() : mSlots(std::make_unique<CaptureSlot[]>(kStorageSlots)) {}

uint64_t CaptureRing::pendingSlots() const
{
  const uint64_t read = mReadIndex.load(std::memory_order_acquire);
  return mWriteIndex.load(std::memory_order_acquire) - read;
}

bool CaptureRing::write(const CaptureSlotHeader& header, bool hasAudio, const double* const* inputs,
                        int frames)
{
  if (frames < 1)
    return true;
  if (frames > kMaxBlockFrames)
    return false;

  const uint64_t budget = kSlots + (mOpenFrames > 0 ? 1 : 0);
  if (mOpenFrames > 0)
  {
    const CaptureSlot& open = mSlots[mWriteIndex.load(std::memory_order_relaxed) % kStorageSlots];
    if (!(CaptureSlotHeader{open.generation, open.sampleRate, open.channels} == header))
      publishOpenSlot();
  }

  const uint64_t used = mWriteIndex.load(std::memory_order_relaxed) - mReadIndex.load(std::memory_order_acquire);
  const uint64_t touched = (uint64_t{mOpenFrames} + static_cast<uint64_t>(frames) + CaptureSlot::kFrames - 1) /
                           CaptureSlot::kFrames;
  if (used + touched > budget)
    return false;

  const int channels = static_cast<int>(std::min<uint32_t>(header.channels, CaptureSlot::kChannels));
  int position = 0;
  while (position < frames)
  {
    CaptureSlot& slot = mSlots[mWriteIndex.load(std::memory_order_relaxed) % kStorageSlots];
    if (mOpenFrames == 0)
    {
      slot.generation = header.generation;
      slot.sampleRate = header.sampleRate;
      slot.channels = header.channels;
      slot.audioFrames = 0;
      slot.runCount = 0;
    }
    const int count = std::min(CaptureSlot::kFrames - static_cast<int>(mOpenFrames), frames - position);
    if (hasAudio)
    {
      for (int c = 0; c < channels; ++c)
      {
        double* destination = slot.samples[c] + slot.audioFrames;
        if (inputs[c])
          std::memcpy(destination, inputs[c] + position, sizeof(double) * static_cast<size_t>(count));
        else
          std::fill_n(destination, count, 0.0);
      }
      slot.audioFrames += static_cast<uint32_t>(count);
    }
    AppendRun(slot, count, hasAudio);
    mOpenFrames += static_cast<uint32_t>(count);
    slot.frames = mOpenFrames;
    position += count;
    if (mOpenFrames == CaptureSlot::kFrames)
      publishOpenSlot();
  }
  return true;
}

void CaptureRing::flush()
{
  if (mOpenFrames > 0)
    publishOpenSlot();
}

void CaptureRing::publishOpenSlot()
{
  mPublishedFrames.store(mPublishedFrames.load(std::memory_order_relaxed) + mOpenFrames,
                         std::memory_order_relaxed);
  mWriteIndex.store(mWriteIndex.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  mOpenFrames = 0;
}

const CaptureSlot* CaptureRing::front() const
{
  const uint64_t read = mReadIndex.load(std::memory_order_relaxed);
  if (read == mWriteIndex.load(std::memory_order_acquire))
    return nullptr;
  return &mSlots[read % kStorageSlots];
}

void CaptureRing::pop()
{
  const uint64_t read = mReadIndex.load(std::memory_order_relaxed);
  const uint64_t consumed = mConsumedFrames.load(std::memory_order_relaxed);
  mConsumedFrames.store(consumed + mSlots[read % kStorageSlots].frames, std::memory_order_release);
  mReadIndex.store(read + 1, std::memory_order_release);
}

uint64_t CaptureRing::pendingFrames() const
{
  // Consumed first: a slot is consumed only after its frames were published, so the published
  // count read afterwards is never the smaller.
  const uint64_t consumed = mConsumedFrames.load(std::memory_order_acquire);
  return mPublishedFrames.load(std::memory_order_acquire) - consumed;
}
