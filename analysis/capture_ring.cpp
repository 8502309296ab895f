/*
 * Implements the single-producer, single-consumer ring. On the audio thread, write gathers blocks
 * into the open slot at mWriteIndex, and publishOpenSlot makes that slot visible by storing the
 * next write index with release ordering after its fields are set. On the worker, front reads the
 * write index with acquire ordering, and pop advances mReadIndex after adding the slot's frames to
 * mConsumedFrames. Only the producer touches mOpenFrames and mOpenPeakBits. The published and
 * consumed frame totals let any thread compute the backlog.
 */
#include "analysis/capture_ring.h"

#include "analysis/sample_peak.h"

#include <algorithm>

// All storage slots are allocated once, here.
CaptureRing::CaptureRing() : mSlots(std::make_unique<CaptureSlot[]>(kStorageSlots)) {}

uint64_t CaptureRing::pendingSlots() const
{
  const uint64_t read = mReadIndex.load(std::memory_order_acquire);
  // The read index is loaded first; the write index, loaded afterwards, can only be equal or
  // larger, so the difference cannot wrap.
  return mWriteIndex.load(std::memory_order_acquire) - read;
}

bool CaptureRing::openBelongsTo(const CaptureSlotHeader& header) const
{
  const CaptureSlot& open = mSlots[mWriteIndex.load(std::memory_order_relaxed) % kStorageSlots];
  return CaptureSlotHeader{open.generation, open.sampleRate, open.channels} == header;
}

CaptureBlockWrite CaptureRing::write(const CaptureSlotHeader& header, const double* const* inputs,
                                     int frames, double thresholdDB)
{
  CaptureBlockWrite written;
  if (frames < 1)
    return written;
  if (frames > kMaxBlockFrames)
    return {.fitted = false};

  // A slot that is already open may use the spare slot: with 0 slots used and 100 frames open, a
  // 131072-frame block touches 257 slots, and 257 fits the budget of 256 + 1.
  const uint64_t budget = kSlots + (mOpenFrames > 0 ? 1 : 0);
  // A change of header publishes the partial window before the room check, so that window ends
  // even when the new block is refused.
  if (mOpenFrames > 0 && !openBelongsTo(header))
    publishOpenSlot(thresholdDB);

  const uint64_t used = mWriteIndex.load(std::memory_order_relaxed) - mReadIndex.load(std::memory_order_acquire);
  // Rounds up the slots this write touches: 300 open frames plus a 1000-frame block give ceil(1300
  // / 512) = 3.
  const uint64_t touched = (uint64_t{mOpenFrames} + static_cast<uint64_t>(frames) + CaptureSlot::kFrames - 1) /
                           CaptureSlot::kFrames;
  // All or nothing: a refused block leaves the open slot as it was.
  if (used + touched > budget)
    return {.fitted = false};

  // Channels beyond two are not stored, but slot.channels still records the header's count.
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
      mOpenPeakBits = 0;
    }
    const int count = std::min(CaptureSlot::kFrames - static_cast<int>(mOpenFrames), frames - position);
    uint64_t partPeakBits = 0;
    for (int c = 0; c < channels; ++c)
    {
      double* destination = slot.samples[c] + mOpenFrames;
      // A null channel is stored as zeros and does not raise the peak.
      if (inputs[c])
        partPeakBits =
          sample_peak::CopyAndGrow(partPeakBits, inputs[c] + position, destination, count);
      else
        std::fill_n(destination, count, 0.0);
    }
    mOpenPeakBits = std::max(mOpenPeakBits, partPeakBits);
    written.peakBits = std::max(written.peakBits, partPeakBits);
    mOpenFrames += static_cast<uint32_t>(count);
    slot.frames = mOpenFrames;
    position += count;
    // A full window is published in the middle of the block, and the next pass opens the following
    // slot.
    if (mOpenFrames == CaptureSlot::kFrames)
      written.audioFrames += publishOpenSlot(thresholdDB);
  }
  return written;
}

bool CaptureRing::openReaches(double thresholdDB) const
{
  return sample_peak::ReachesThreshold(mOpenPeakBits, thresholdDB);
}

uint32_t CaptureRing::openAudioFrames(const CaptureSlotHeader& header, double thresholdDB) const
{
  return mOpenFrames > 0 && openBelongsTo(header) && openReaches(thresholdDB) ? mOpenFrames : 0;
}

uint32_t CaptureRing::flush(const CaptureSlotHeader& header, double thresholdDB)
{
  if (mOpenFrames == 0)
    return 0;
  // A window of another header is still published, but its frames are not reported to this caller.
  const bool current = openBelongsTo(header);
  const uint32_t audioFrames = publishOpenSlot(thresholdDB);
  return current ? audioFrames : 0;
}

uint32_t CaptureRing::publishOpenSlot(double thresholdDB)
{
  const uint32_t frames = mOpenFrames;
  const bool hasAudio = openReaches(thresholdDB);
  // hasAudio is set before the release store of mWriteIndex, so a consumer that sees the slot also
  // sees its decision.
  mSlots[mWriteIndex.load(std::memory_order_relaxed) % kStorageSlots].hasAudio = hasAudio;
  mPublishedFrames.store(mPublishedFrames.load(std::memory_order_relaxed) + frames,
                         std::memory_order_relaxed);
  mWriteIndex.store(mWriteIndex.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  mOpenFrames = 0;
  return hasAudio ? frames : 0;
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
  // Frames are counted as consumed before the slot is freed, so pendingFrames never counts a freed
  // slot's frames as published but unconsumed.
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
