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

void Filter::process(double* samples, std::size_t frames)
{
  const Stages k = mStages;
  State s = mState;
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = step(k, s, samples[i]);
  mState = s;
}

namespace
{
// Two lanes, one per channel, in one vector register.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));

Lanes both(double value)
{
  return Lanes{value, value};
}
} // namespace

void Filter::processPair(Filter& first, double* firstSamples, Filter& second, double* secondSamples,
                         std::size_t frames)
{
  const RBJ::Coefficients& a = first.mStages.shelf;
  const RBJ::Coefficients& b = first.mStages.highPass;
  const Lanes ab0 = both(a.b0), ab1 = both(a.b1), ab2 = both(a.b2), aa1 = both(a.a1),
              aa2 = both(a.a2);
  const Lanes bb0 = both(b.b0), bb1 = both(b.b1), bb2 = both(b.b2), ba1 = both(b.a1),
              ba2 = both(b.a2);
  const State& f = first.mState;
  const State& g = second.mState;
  Lanes x1{f.x1, g.x1}, x2{f.x2, g.x2}, y1{f.y1, g.y1}, y2{f.y2, g.y2}, z1{f.z1, g.z1},
      z2{f.z2, g.z2};
  for (std::size_t i = 0; i < frames; ++i)
  {
    const Lanes x{firstSamples[i], secondSamples[i]};
    const Lanes y = ab0 * x + ab1 * x1 + ab2 * x2 - aa1 * y1 - aa2 * y2;
    const Lanes z = bb0 * y + bb1 * y1 + bb2 * y2 - ba1 * z1 - ba2 * z2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    z2 = z1;
    z1 = z;
    firstSamples[i] = z[0];
    secondSamples[i] = z[1];
  }
  first.mState = {x1[0], x2[0], y1[0], y2[0], z1[0], z2[0]};
  second.mState = {x1[1], x2[1], y1[1], y2[1], z1[1], z2[1]};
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
  std::fill_n(mEnergies.begin(), frames, 0.0);
  double* first = mFiltered[0].data();
  double* second = mFiltered[1].data();
  if (filters.size() == 2)
  {
    std::copy_n(channels[0] + offset, frames, first);
    std::copy_n(channels[1] + offset, frames, second);
    Filter::processPair(filters[0], first, filters[1], second, frames);
    addSquares(weights[0], first, frames);
    addSquares(weights[1], second, frames);
    return mEnergies.data();
  }
  for (std::size_t c = 0; c < filters.size(); ++c)
    if (weights[c] != 0.0)
    {
      std::copy_n(channels[c] + offset, frames, first);
      filters[c].process(first, frames);
      addSquares(weights[c], first, frames);
    }
  return mEnergies.data();
}

const double* FrameEnergies::ofWeighted(const std::vector<double>& weights,
                                        const double* const* channels, std::size_t offset,
                                        std::size_t frames)
{
  std::fill_n(mEnergies.begin(), frames, 0.0);
  for (std::size_t c = 0; c < weights.size(); ++c)
    if (weights[c] != 0.0)
      addSquares(weights[c], channels[c] + offset, frames);
  return mEnergies.data();
}
} // namespace k_weighting
