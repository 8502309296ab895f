#include "analysis/frame_spectrum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace
{
std::vector<double> hannWindow(int size)
{
  std::vector<double> window(static_cast<std::size_t>(size));
  for (int n = 0; n < size; ++n)
  {
    const float c = std::cos(static_cast<float>(2.0 * std::numbers::pi * n / (size - 1)));
    window[static_cast<std::size_t>(n)] = 0.5 * (1.0 - c);
  }
  return window;
}

// Relative to a frame's absolute sum: a few roundings of single precision per stage of the
// transform (its twiddles included), with room to spare, and those of the frame's own values.
double roundingPerAbsoluteSum(int size)
{
  constexpr double kSingleEpsilon = 0x1p-24;
  const auto stages = static_cast<double>(std::bit_width(static_cast<unsigned>(size)));
  return (16.0 * stages + 4.0) * kSingleEpsilon;
}
} // namespace

FrameSpectrum::FrameSpectrum(int size)
    : mSize(size), mWindow(hannWindow(size)), mFrame(static_cast<std::size_t>(size)), mFft(size),
      mMagnitudes(static_cast<std::size_t>(size), 0.0)
{
}

void FrameSpectrum::transform(const double* mono)
{
  // The absolute sum in four partial sums, so that its additions overlap.
  std::array<double, 4> absoluteSums{};
  for (std::size_t k = 0; k < mFrame.size(); ++k)
  {
    mFrame[k] = static_cast<float>(mono[k] * mWindow[k]);
    absoluteSums[k % absoluteSums.size()] += std::abs(static_cast<double>(mFrame[k]));
  }
  mFft.transform(mFrame.data());
  const double absoluteSum =
      (absoluteSums[0] + absoluteSums[1]) + (absoluteSums[2] + absoluteSums[3]);
  mRoundingBound = 2.0 * absoluteSum / mSize * roundingPerAbsoluteSum(mSize);

  mPeak = 0.0;
  mPeakBin = 0;
  for (int k = 0; k < mSize / 2; ++k)
  {
    const double magnitude = 2.0 * static_cast<double>(mFft.magnitude(k)) / mSize;
    mMagnitudes[static_cast<std::size_t>(k)] = magnitude;
    if (magnitude > mPeak)
    {
      mPeak = magnitude;
      mPeakBin = k;
    }
  }
}

void mixToMono(const double* const* channels, int channelCount, int frames, double* mono)
{
  for (int n = 0; n < frames; ++n)
  {
    double sum = 0.0;
    for (int c = 0; c < channelCount; ++c)
      sum += channels[c][n];
    mono[n] = sum;
  }
}

// A frame that is not finite has no peak and a bound that is not a number: it is no candidate.
std::vector<std::size_t> loudestFrameCandidates(const std::vector<double>& peaks,
                                                const std::vector<double>& roundingBounds)
{
  double lowestLoudest = 0.0;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    lowestLoudest = std::max(lowestLoudest, peaks[i] - roundingBounds[i]);
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] + roundingBounds[i] >= lowestLoudest)
      candidates.push_back(i);
  return candidates;
}
