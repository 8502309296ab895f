#pragma once

// The FFT interface the analysis calls: an unnormalised forward transform, in place, of
// single-precision complex values. Bin k of the result sits at WDL_fft_permute(size, k).

#include <memory>
struct WDL_FFT_COMPLEX
{
  float re;
  float im;
};

// Prepares the transforms of every supported size (powers of two from 16 to 32768).
void WDL_fft_init();

// Forward transform of `size` values in place. Sizes that are not supported leave the buffer as
// it is.
void WDL_fft(WDL_FFT_COMPLEX* buffer, int size);

// Position in the transformed buffer of bin `index`.
int WDL_fft_permute(int size, int index);

// Forward transform of real single-precision values into their size/2 + 1 bins, unnormalised,
// in natural order; the same transform as WDL_fft of the values with zero imaginary parts, in
// about half the work. Its tables and buffers are made once, so transforms allocate nothing.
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
