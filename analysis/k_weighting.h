#pragma once

#include "analysis/rbj_biquad.h"

#include <array>
#include <cstddef>
#include <vector>

// The K-weighting of BS.1770 (a high shelf near 1.7 kHz, then a high-pass near 38 Hz) designed
// for a rate as libebur128 designs it, and the weight of each channel in a loudness sum for the
// channel maps the meters use.
namespace k_weighting
{
struct Stages
{
  RBJ::Coefficients shelf;
  RBJ::Coefficients highPass;
};

Stages design(int sampleRate);

// 1 for front channels, 1.41 for the surrounds, 0 for a channel that does not count.
double channelWeight(int channels, int channel);

// 400 ms blocks advance by 100 ms; a 100 ms step has this many frames at the rate.
std::size_t framesPer100ms(int sampleRate);

// Energy and loudness (LUFS) of a mean square of K-weighted samples.
double energyOf(double lufs);
double lufsOf(double energy);

// One channel's K-weighting filter, both stages in Direct Form I.
class Filter
{
public:
  struct State
  {
    double x1 = 0, x2 = 0; // input
    double y1 = 0, y2 = 0; // shelf output, the high-pass input
    double z1 = 0, z2 = 0; // output
  };

  explicit Filter(const Stages& stages) : mStages(stages) {}
  Filter() = default;

  static double step(const Stages& k, State& s, double x)
  {
    const RBJ::Coefficients& a = k.shelf;
    const RBJ::Coefficients& b = k.highPass;
    const double y = a.b0 * x + a.b1 * s.x1 + a.b2 * s.x2 - a.a1 * s.y1 - a.a2 * s.y2;
    const double z = b.b0 * y + b.b1 * s.y1 + b.b2 * s.y2 - b.a1 * s.z1 - b.a2 * s.z2;
    s = {x, s.x1, y, s.y1, z, s.z1};
    return z;
  }
  // Filters in place.
  void process(double* samples, std::size_t frames);
  // Two channels in one loop, so that their recursions overlap.
  static void processPair(Filter& first, double* firstSamples, Filter& second,
                          double* secondSamples, std::size_t frames);

private:
  Stages mStages;
  State mState;
};
// The energy of each frame of a run: the weighted squares of its K-weighted samples, summed
// over the channels.
class FrameEnergies
{
public:
  static constexpr std::size_t kFrames = 256;

  // For frames offset .. offset+frames-1 of the channels, at most kFrames of them.
  const double* of(std::vector<Filter>& filters, const std::vector<double>& weights,
                   const double* const* channels, std::size_t offset, std::size_t frames);
  // The same for channels that are K-weighted already.
  const double* ofWeighted(const std::vector<double>& weights, const double* const* channels,
                           std::size_t offset, std::size_t frames);

private:
  void addSquares(double weight, const double* samples, std::size_t frames);

  std::array<double, kFrames> mEnergies{};
  std::array<std::array<double, kFrames>, 2> mFiltered{};
};
} // namespace k_weighting
