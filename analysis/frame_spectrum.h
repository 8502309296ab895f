#pragma once

#include "platform/dsp/fft.h"

#include <cstddef>
#include <vector>

// The spectrum of one frame of a track's mono sum, Hann-windowed and taken in single precision,
// as the search for the track's loudest frame sees it: each bin's magnitude 2|X_k|/size for k
// below size/2, and the loudest of them (the first on ties).
class FrameSpectrum
{
public:
  explicit FrameSpectrum(int size);

  int size() const { return mSize; }
  // Transforms the frame's size mono samples.
  void transform(const double* mono);
  const std::vector<double>& magnitudes() const { return mMagnitudes; }
  double peak() const { return mPeak; }
  int peakBin() const { return mPeakBin; }
  // How far any magnitude of this transform may lie from the exact transform of the same frame
  // scaled by any gain and taken again (in single precision, so rounded anew): a bound of the
  // single-precision transform's rounding, which grows with the frame's absolute sum.
  double roundingBound() const { return mRoundingBound; }

private:
  int mSize;
  std::vector<double> mWindow;
  std::vector<float> mFrame;
  RealFft mFft;
  std::vector<double> mMagnitudes;
  double mPeak = 0.0;
  int mPeakBin = 0;
  double mRoundingBound = 0.0;
};

// The mono sum of the channels' frames, channel after channel, into mono.
void mixToMono(const double* const* channels, int channelCount, int frames, double* mono);

// The frames (their indices, in time order) whose spectrum, taken again from the track scaled by
// any gain, may hold the loudest peak of all: those whose peak, within its rounding bound, can
// reach the loudest peak less that one's bound.
std::vector<std::size_t> loudestFrameCandidates(const std::vector<double>& peaks,
                                                const std::vector<double>& roundingBounds);
