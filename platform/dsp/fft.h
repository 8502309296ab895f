#pragma once

// The FFT the analysis calls.

#include <memory>

// Forward transform of real single-precision values into their size/2 + 1 bins, unnormalised,
// in natural order, in about half the work of a complex transform of the same values. Its tables
// and buffers are made once, so transforms allocate nothing.
class RealFft
{
public:
  // Sizes are powers of two from 16 to 32768; with any other (at least 2) the bins stay zero.
  explicit RealFft(int size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  // Transforms size values.
  void transform(const float* values);
  // Magnitude of bin k (0 .. size/2) of the last transform.
  float magnitude(int k) const;

private:
  struct State;
  std::unique_ptr<State> mState;
};
