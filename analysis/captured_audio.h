#pragma once

#include "analysis/capture_ring.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The above-threshold audio of one capture, held by the capture worker's thread alone. Hosts
// deliver 32-bit audio, so it is kept as float, in chunks sized for the capture's channels.
class CapturedAudio
{
public:
  static constexpr int kChunkFrames = 16384;

  // Appends the slot's frames of channels 0..channels-1 (1 or 2). Throws std::bad_alloc when
  // a new chunk cannot be had.
  void append(const CaptureSlot& slot, int channels);

  // The whole capture as one vector per channel; frees each chunk as soon as it is copied, so
  // the audio is held twice for at most one chunk. Leaves the capture empty.
  std::vector<std::vector<double>> gather(int channels);

  void clear();
  uint64_t frames() const { return mAppendedFrames; }
  size_t bytesHeld() const;

private:
  std::vector<std::unique_ptr<float[]>> mChunks;
  int mChunkChannels = 0;
  uint64_t mAppendedFrames = 0;
};
