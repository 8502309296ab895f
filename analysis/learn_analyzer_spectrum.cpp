#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "platform/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace
{
// 15 dB below the strongest bin.
constexpr double kLimitLevel = 0.17782794100389837;
constexpr double kLowestDominantHz = 100.0;
constexpr double kLowestCornerHz = 30.0;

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
} // namespace

// Finds the dominant frequency of the loudest frame of the mono sum, and from that frame's
// spectrum the track's low-frequency limit, which becomes the high-pass corner.
void LearnAnalyzer::analyzeSpectrum()
{
  const int size = learn_rules::SpectrumFftSize(mSampleRate);
  const auto count = static_cast<std::size_t>(size);
  const double binWidth = static_cast<double>(mSampleRate) / size;
  const std::vector<double> window = hannWindow(size);
  std::vector<float> frame(count);
  RealFft fft(size);
  std::vector<double> magnitudes(count, 0.0);
  std::vector<double> bestSpectrum(count, 0.0);
  double bestPeak = 0.0;
  int bestBin = 0;

  const std::size_t frames = mTrack->frames();
  const int channels = mTrack->channels();
  for (std::size_t start = 0; start < frames; start += count)
  {
    if (isStale())
      return;
    if (frames - start < count)
      break;
    for (std::size_t offset = 0; offset < count; offset += kBlockFrames)
    {
      const int length = static_cast<int>(std::min<std::size_t>(kBlockFrames, count - offset));
      readBlock(start + offset, length, true);
      for (int n = 0; n < length; ++n)
      {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
          sum += mChannelPointers[static_cast<std::size_t>(c)][n];
        const std::size_t k = offset + static_cast<std::size_t>(n);
        frame[k] = static_cast<float>(sum * window[k]);
      }
    }
    fft.transform(frame.data());

    double framePeak = 0.0;
    int frameBin = 0;
    for (int k = 0; k < size / 2; ++k)
    {
      const double magnitude = 2.0 * static_cast<double>(fft.magnitude(k)) / size;
      magnitudes[static_cast<std::size_t>(k)] = magnitude;
      if (magnitude > framePeak)
      {
        framePeak = magnitude;
        frameBin = k;
      }
    }
    if (framePeak > bestPeak)
    {
      bestSpectrum = magnitudes;
      bestPeak = framePeak;
      bestBin = frameBin;
    }
  }

  mDominantFrequency = binWidth * bestBin;
  std::lock_guard lock(mMutex);
  if (bestPeak > 0.0 && mDominantFrequency > kLowestDominantHz)
  {
    const double level = bestPeak * kLimitLevel;
    int limitBin = bestBin;
    for (int k = 1; k < size / 2; ++k)
    {
      if (bestSpectrum[static_cast<std::size_t>(k)] >= level)
      {
        limitBin = k;
        break;
      }
    }
    const double corner = std::max(binWidth * limitBin, kLowestCornerHz);
    mHighPass.setEnabled(true);
    mHighPass.setFrequency(static_cast<int>(std::round(corner)));
  }
  else
    mHighPass.setEnabled(false);
}
