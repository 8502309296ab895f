#include "analysis/frame_spectrum.h"
#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace
{
// 15 dB below the strongest bin.
constexpr double kLimitLevel = 0.17782794100389837;
constexpr double kLowestDominantHz = 100.0;
constexpr double kLowestCornerHz = 30.0;
} // namespace

// Finds the dominant frequency of the loudest frame of the normalised track's mono sum, and from
// that frame's spectrum the track's low-frequency limit, which becomes the high-pass corner. The
// whole-track sweep has transformed every frame as read, before the gain was known; only the
// frames that may be the loudest once normalised are read and transformed again.
void LearnAnalyzer::analyzeSpectrum()
{
  FrameSpectrum spectrum(learn_rules::SpectrumFftSize(mSampleRate));
  const int size = spectrum.size();
  const auto count = static_cast<std::size_t>(size);
  const double binWidth = static_cast<double>(mSampleRate) / size;
  std::vector<double> mono(count);
  std::vector<double> bestSpectrum(count, 0.0);
  double bestPeak = 0.0;
  int bestBin = 0;

  // In time order, as a sweep over every frame meets them: the first loudest frame wins.
  const auto search = [&](const std::vector<std::size_t>& frameIndices)
  {
    for (const std::size_t index : frameIndices)
    {
      if (isStale())
        return false;
      for (std::size_t offset = 0; offset < count; offset += kBlockFrames)
      {
        const int length = static_cast<int>(std::min<std::size_t>(kBlockFrames, count - offset));
        readBlock(index * count + offset, length, true);
        mixToMono(mChannelPointers.data(), mChannels, length, mono.data() + offset);
      }
      spectrum.transform(mono.data());
      if (spectrum.peak() > bestPeak)
      {
        bestSpectrum = spectrum.magnitudes();
        bestPeak = spectrum.peak();
        bestBin = spectrum.peakBin();
      }
    }
    return true;
  };
  if (!search(mSpectrumCandidates))
    return;
  // Only where the normalised samples of every candidate overflow does none have a peak.
  const std::size_t frameCount = mTrack->frames() / count;
  if (bestPeak == 0.0 && mSpectrumCandidates.size() < frameCount)
  {
    std::vector<std::size_t> everyFrame(frameCount);
    std::iota(everyFrame.begin(), everyFrame.end(), std::size_t{0});
    if (!search(everyFrame))
      return;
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
