#pragma once

#include "analysis/capture_ring.h"
#include "analysis/learn_audio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The above-threshold audio of one capture, held by the capture worker's thread alone. Hosts
// deliver 32-bit audio, so it is kept as float, in chunks sized for the capture's channels.
// The learn analyzer reads it in place. The chunks are large (5.5 s at 48 kHz) because each is a
// mapping of its own that the system takes time to release: small ones made freeing a long
// capture, and so stopping the host, take seconds.
class CapturedAudio : public LearnAudio
{
public:
  static constexpr int kChunkFrames = 1 << 18;

  // Appends the slot's frames of channels 0..channels-1 (1 or 2). Throws std::bad_alloc when a
  // new chunk cannot be had.
  void append(const CaptureSlot& slot, int channels);

  // The capture's channels, as the first append set them (0 before it).
  int channels() const override { return mAppendedFrames > 0 ? mChunkChannels : 0; }
  std::size_t frames() const override { return mAppendedFrames; }
  void read(int channel, std::size_t start, int count, double gain, double* out) const override;
  void prefetch(int channel, std::size_t start, int count) const override;

  void clear();
  size_t bytesHeld() const;

private:
  std::vector<std::unique_ptr<float[]>> mChunks;
  int mChunkChannels = 0;
  uint64_t mAppendedFrames = 0;
};
