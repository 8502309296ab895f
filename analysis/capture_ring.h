#pragma once

#include "platform/nonblocking.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A stretch of a slot's frames that shares one learn-threshold decision.
struct CaptureRun
{
  uint16_t frames = 0;
  bool hasAudio = false;
};

// One slot of the capture ring: up to kFrames frames of playing time, in runs that each carry
// their own learn-threshold decision, so that a decision flipping from one tiny host block to
// the next costs no slot. Samples are kept only for the runs with audio, packed in order at the
// start of `samples`; the runs without audio tell how much time passed between them.
struct CaptureSlot
{
  static constexpr int kFrames = 512;
  static constexpr int kChannels = 2;

  uint64_t generation = 0;
  uint32_t frames = 0;
  uint32_t sampleRate = 44100;
  uint32_t channels = 2;
  uint32_t audioFrames = 0; // frames of the runs with audio, held in samples[c][0 .. audioFrames-1]
  uint32_t runCount = 0;    // runs alternate between with and without audio
  CaptureRun runs[kFrames];
  double samples[kChannels][kFrames];
};

// What every frame of a slot shares; blocks with the same header are gathered into one slot.
struct CaptureSlotHeader
{
  uint64_t generation = 0;
  uint32_t sampleRate = 44100;
  uint32_t channels = 2;

  bool operator==(const CaptureSlotHeader&) const = default;
};

// Single-producer, single-consumer ring between the audio thread and the capture worker.
// Host blocks smaller than a slot are gathered into the open slot, which is published when it
// is full, when the next block's header differs, or on flush; so the ring holds 131072 frames
// (about 3 s) whatever the host's block size and however often the learn-threshold decision
// changes. The open slot is the producer's own and may use one spare slot: the worker cannot
// drain what was gathered, so without it a block of 131072 frames would fail right after a
// short one, where an empty ring takes it.
class CaptureRing
{
public:
  static constexpr int kSlots = 256;
  static constexpr int kStorageSlots = kSlots + 1;
  static constexpr int kMaxBlockFrames = kSlots * CaptureSlot::kFrames;

  CaptureRing();

  // Producer side, audio thread. Copies the block, its samples only when it has audio (a null
  // channel gives 0.0). Returns false, writing nothing, when the block does not fit.
  bool write(const CaptureSlotHeader& header, bool hasAudio, const double* const* inputs,
             int frames) STAVEMARK_NONBLOCKING;
  // Publishes the open slot, if it holds anything.
  void flush() STAVEMARK_NONBLOCKING;
  // Slots published and not yet consumed; any thread may ask.
  uint64_t pendingSlots() const STAVEMARK_NONBLOCKING;

  // Consumer side, worker thread: the oldest published slot not yet consumed, or null.
  const CaptureSlot* front() const;
  void pop();

  // Frames published and not yet consumed, whatever their generation; any thread may ask.
  uint64_t pendingFrames() const STAVEMARK_NONBLOCKING;

private:
  void publishOpenSlot() STAVEMARK_NONBLOCKING;

  std::unique_ptr<CaptureSlot[]> mSlots;
  std::atomic<uint64_t> mWriteIndex{0}; // slots published since construction
  std::atomic<uint64_t> mReadIndex{0};  // slots consumed since construction
  std::atomic<uint64_t> mPublishedFrames{0};
  std::atomic<uint64_t> mConsumedFrames{0};
  uint32_t mOpenFrames = 0;              // frames in the open slot at mWriteIndex
};
