#pragma once

#include <cstddef>

// A track as the learn analyzer reads it: block by block, as double samples, so the analysis
// never needs a copy of the whole track. Every channel holds frames() samples.
class LearnAudio
{
public:
  virtual ~LearnAudio() = default;

  virtual int channels() const = 0;
  virtual std::size_t frames() const = 0;
  // Writes samples start .. start+count-1 of the channel, each multiplied by gain, into out;
  // the range lies within the track.
  virtual void read(int channel, std::size_t start, int count, double gain, double* out) const = 0;
  // Tells that samples start .. start+count-1 of the channel are read next, so that they can be
  // fetched from memory while the caller works on the samples it has.
  virtual void prefetch(int /*channel*/, std::size_t /*start*/, int /*count*/) const {}
};
