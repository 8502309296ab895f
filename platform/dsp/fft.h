#pragma once

// The FFT interface the analysis calls: an unnormalised forward transform, in place, of
// single-precision complex values. Bin k of the result sits at WDL_fft_permute(size, k).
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
