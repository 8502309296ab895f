#pragma once

#include "platform/nonblocking.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One window of a capture's playing time: up to kFrames frames, counted from the capture's
// first frame, with its samples and its learn-threshold decision. The decision is taken on the
// window's own peak, not on the host's blocks, so the audio kept, and everything learned from
// it, is the same for every block size.
struct CaptureSlot
{
  static constexpr int kFrames = 512;
  static constexpr int kChannels = 2;

  uint64_t generation = 0;
  uint32_t frames = 0; // fewer than kFrames only where a stop or a new generation cut it short
  uint32_t sampleRate = 44100;
  uint32_t channels = 2;
  bool hasAudio = false; // every sample finite and the peak at or above the learn threshold
  double samples[kChannels][kFrames];
};

// What every frame of a window shares; a block with another header starts a new window.
struct CaptureSlotHeader
{
  uint64_t generation = 0;
  uint32_t sampleRate = 44100;
  uint32_t channels = 2;

  bool operator==(const CaptureSlotHeader&) const = default;
};

// What writing one block did.
struct CaptureBlockWrite
{
  bool fitted = true;       // false: the block did not fit, and nothing was written
  uint32_t audioFrames = 0; // frames of the windows of its header it completed with audio
  uint64_t peakBits = 0;    // the block's largest magnitude (sample_peak)
};

// Single-producer, single-consumer ring between the audio thread and the capture worker.
// Blocks are gathered into the open slot, whatever their length, which is published when its
// window is full, when the next block's header differs, or on flush; so the ring holds 131072
// frames (about 3 s) whatever the host's block size. The open slot is the producer's own and
// may use one spare slot: the worker cannot drain what was gathered, so without it a block of
// 131072 frames would fail right after a short one, where an empty ring takes it.
class CaptureRing
{
public:
  static constexpr int kSlots = 256;
  static constexpr int kStorageSlots = kSlots + 1;
  static constexpr int kMaxBlockFrames = kSlots * CaptureSlot::kFrames;

  CaptureRing();

  // Producer side, audio thread. Copies the block (a null channel gives 0.0), measuring its
  // peak on the way, and publishes each window it completes, judged against thresholdDB.
  CaptureBlockWrite write(const CaptureSlotHeader& header, const double* const* inputs, int frames,
                          double thresholdDB) STAVEMARK_NONBLOCKING;
  // Publishes the open window, judged against thresholdDB; returns its frames when it belongs
  // to `header` and reached the threshold, else 0.
  uint32_t flush(const CaptureSlotHeader& header, double thresholdDB) STAVEMARK_NONBLOCKING;
  // What a flush would return now, without publishing.
  uint32_t openAudioFrames(const CaptureSlotHeader& header,
                           double thresholdDB) const STAVEMARK_NONBLOCKING;
  // Slots published and not yet consumed; any thread may ask.
  uint64_t pendingSlots() const STAVEMARK_NONBLOCKING;

  // Consumer side, worker thread: the oldest published slot not yet consumed, or null.
  const CaptureSlot* front() const;
  void pop();

  // Frames published and not yet consumed, whatever their generation; any thread may ask.
  uint64_t pendingFrames() const STAVEMARK_NONBLOCKING;

private:
  bool openBelongsTo(const CaptureSlotHeader& header) const STAVEMARK_NONBLOCKING;
  bool openReaches(double thresholdDB) const STAVEMARK_NONBLOCKING;
  // Returns the frames of the window when it reached the threshold, else 0.
  uint32_t publishOpenSlot(double thresholdDB) STAVEMARK_NONBLOCKING;

  std::unique_ptr<CaptureSlot[]> mSlots;
  std::atomic<uint64_t> mWriteIndex{0}; // slots published since construction
  std::atomic<uint64_t> mReadIndex{0};  // slots consumed since construction
  std::atomic<uint64_t> mPublishedFrames{0};
  std::atomic<uint64_t> mConsumedFrames{0};
  uint32_t mOpenFrames = 0;             // frames in the open slot at mWriteIndex
  uint64_t mOpenPeakBits = 0;           // their largest magnitude (sample_peak)
};
