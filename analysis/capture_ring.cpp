#include "analysis/capture_ring.h"

#include <algorithm>
#include <cstring>

CaptureRing::CaptureRing() : mSlots(std::make_unique<CaptureSlot[]>(kSlots)) {}

bool CaptureRing::write(const CaptureSlotHeader& header, const double* const* inputs, int frames)
{
  if (frames < 1)
    return true;
  if (frames > kMaxBlockFrames)
    return false;

  if (mOpenFrames > 0)
  {
    const CaptureSlot& open = mSlots[mWriteIndex.load(std::memory_order_relaxed) % kSlots];
    if (!(CaptureSlotHeader{open.generation, open.sampleRate, open.channels, open.hasAudio} == header))
      publishOpenSlot();
  }

  const uint64_t used = mWriteIndex.load(std::memory_order_relaxed) - mReadIndex.load(std::memory_order_acquire);
  const uint64_t touched = (uint64_t{mOpenFrames} + static_cast<uint64_t>(frames) + CaptureSlot::kFrames - 1) /
                           CaptureSlot::kFrames;
  if (used + touched > kSlots)
    return false;
  // Counted before any slot is published, so the frames taken never exceed the frames written.
  const uint64_t written = mWrittenFrames.load(std::memory_order_relaxed);
  mWrittenFrames.store(written + static_cast<uint64_t>(frames), std::memory_order_release);

  const int channels = static_cast<int>(std::min<uint32_t>(header.channels, CaptureSlot::kChannels));
  int position = 0;
  while (position < frames)
  {
    CaptureSlot& slot = mSlots[mWriteIndex.load(std::memory_order_relaxed) % kSlots];
    if (mOpenFrames == 0)
    {
      slot.generation = header.generation;
      slot.sampleRate = header.sampleRate;
      slot.channels = header.channels;
      slot.hasAudio = header.hasAudio;
    }
    const int count = std::min(CaptureSlot::kFrames - static_cast<int>(mOpenFrames), frames - position);
    if (header.hasAudio)
    {
      for (int c = 0; c < channels; ++c)
      {
        double* destination = slot.samples[c] + mOpenFrames;
        if (inputs[c])
          std::memcpy(destination, inputs[c] + position, sizeof(double) * static_cast<size_t>(count));
        else
          std::fill_n(destination, count, 0.0);
      }
    }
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
  mWriteIndex.store(mWriteIndex.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  mOpenFrames = 0;
}

const CaptureSlot* CaptureRing::front() const
{
  const uint64_t read = mReadIndex.load(std::memory_order_relaxed);
  if (read == mWriteIndex.load(std::memory_order_acquire))
    return nullptr;
  return &mSlots[read % kSlots];
}

void CaptureRing::pop()
{
  const uint64_t read = mReadIndex.load(std::memory_order_relaxed);
  mTakenFrames.store(mTakenFrames.load(std::memory_order_relaxed) + mSlots[read % kSlots].frames,
                     std::memory_order_release);
  mReadIndex.store(mReadIndex.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

CaptureRing::Backlog CaptureRing::backlog() const
{
  // Taken before written (and read before write) keeps both differences from going negative.
  const uint64_t taken = mTakenFrames.load(std::memory_order_acquire);
  const uint64_t read = mReadIndex.load(std::memory_order_acquire);
  const uint64_t written = mWrittenFrames.load(std::memory_order_acquire);
  const uint64_t published = mWriteIndex.load(std::memory_order_acquire);
  return {written - taken, published - read};
}
