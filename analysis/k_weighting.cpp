#include "analysis/k_weighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k_weighting
{
namespace
{
constexpr double kLoudnessOffset = 0.691;
constexpr double kSurroundWeight = 1.41;

// The bilinear designs of BS.1770's pre-filter and RLB high-pass at any rate.
RBJ::Coefficients shelfFor(double rate)
{
  constexpr double f0 = 1681.974450955533;
  constexpr double gainDB = 3.999843853973347;
  constexpr double q = 0.7071752369554196;
  const double k = std::tan(std::numbers::pi * f0 / rate);
  const double vh = std::pow(10.0, gainDB / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// The numerator stays 1, -2, 1 unnormalised, as the standard gives it.
RBJ::Coefficients highPassFor(double rate)
{
  constexpr double f0 = 38.13547087602444;
  constexpr double q = 0.5003270373238773;
  const double k = std::tan(std::numbers::pi * f0 / rate);
  const double a0 = 1.0 + k / q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}
} // namespace

Stages design(int sampleRate)
{
  const auto rate = static_cast<double>(sampleRate);
  return {shelfFor(rate), highPassFor(rate)};
}

// The channel maps of the meters: 1 centre; 2 left, right; 3 left, right, centre; 4 left,
// right and the surrounds (libebur128's own map); 5 left, right, centre and the surrounds; 6 as
// 5 with the LFE fourth; 7 libebur128's own map, in which the LFE and the seventh do not count.
double channelWeight(int channels, int channel)
{
  constexpr double s = kSurroundWeight;
  static constexpr double kWeights[][7] = {
      {1},
      {1, 1},
      {1, 1, 1},
      {1, 1, s, s},
      {1, 1, 1, s, s},
      {1, 1, 1, 0, s, s},
      {1, 1, 1, 0, s, s, 0},
  };
  if (channels < 1 || channels > 7 || channel < 0 || channel >= channels)
    return 0.0;
  return kWeights[channels - 1][channel];
}

std::vector<double> channelWeights(int channels)
{
  std::vector<double> weights(static_cast<std::size_t>(std::max(channels, 0)));
  for (int c = 0; c < channels; ++c)
    weights[static_cast<std::size_t>(c)] = channelWeight(channels, c);
  return weights;
}

std::size_t framesPer100ms(int sampleRate)
{
  // At least one, so that no absurd rate leaves a meter without steps.
  return static_cast<std::size_t>(std::max((sampleRate + 5) / 10, 1));
}

double energyOf(double lufs)
{
  return std::pow(10.0, (lufs + kLoudnessOffset) / 10.0);
}

double lufsOf(double energy)
{
  return 10.0 * std::log10(energy) - kLoudnessOffset;
}

Filter::Filter(const Stages& stages)
{
  mShelf.setCoefficients(stages.shelf);
  mHighPass.setCoefficients(stages.highPass);
}

void Filter::process(double* samples, std::size_t frames)
{
  mShelf.process(samples, static_cast<int>(frames));
  mHighPass.process(samples, static_cast<int>(frames));
}

void Filter::processPair(Filter& first, double* firstSamples, Filter& second, double* secondSamples,
                         std::size_t frames)
{
  RBJ::BiquadFilter* const firsts[] = {&first.mShelf, &first.mHighPass};
  RBJ::BiquadFilter* const seconds[] = {&second.mShelf, &second.mHighPass};
  RBJ::BiquadFilter::processPairs(firsts, seconds, 2, firstSamples, secondSamples,
                                  static_cast<int>(frames));
}

void FrameEnergies::addSquares(double weight, const double* samples, std::size_t frames)
{
  for (std::size_t i = 0; i < frames; ++i)
    mEnergies[i] += weight * (samples[i] * samples[i]);
}

// Stereo, the usual case, filters its two channels side by side.
const double* FrameEnergies::of(std::vector<Filter>& filters, const std::vector<double>& weights,
                                const double* const* channels, std::size_t offset,
                                std::size_t frames)
{
  double* first = mFiltered[0].data();
  double* second = mFiltered[1].data();
  if (filters.size() == 2)
  {
    std::copy_n(channels[0] + offset, frames, first);
    std::copy_n(channels[1] + offset, frames, second);
    Filter::processPair(filters[0], first, filters[1], second, frames);
    // In one pass: a weight is never negative, so starting the sum from the first square
    // rather than from zero gives the same sum.
    const double firstWeight = weights[0], secondWeight = weights[1];
    for (std::size_t i = 0; i < frames; ++i)
      mEnergies[i] = firstWeight * (first[i] * first[i]) + secondWeight * (second[i] * second[i]);
    return mEnergies.data();
  }
  std::fill_n(mEnergies.begin(), frames, 0.0);
  for (std::size_t c = 0; c < filters.size(); ++c)
    if (weights[c] != 0.0)
    {
      std::copy_n(channels[c] + offset, frames, first);
      filters[c].process(first, frames);
      addSquares(weights[c], first, frames);
    }
  return mEnergies.data();
}

} // namespace k_weighting
