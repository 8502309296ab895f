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
std::vector<double> channelWeights(int channels);

// 400 ms blocks advance by 100 ms; a 100 ms step has this many frames at the rate.
std::size_t framesPer100ms(int sampleRate);

// Energy and loudness (LUFS) of a mean square of K-weighted samples.
double energyOf(double lufs);
double lufsOf(double energy);

// One channel's K-weighting filter: its two stages one after the other.
class Filter
{
public:
  explicit Filter(const Stages& stages);
  Filter() = default;

  // Filters in place.
  void process(double* samples, std::size_t frames);
  // Two channels, each stage over both at once, so that their recursions overlap.
  static void processPair(Filter& first, double* firstSamples, Filter& second,
                          double* secondSamples, std::size_t frames);
  // The two stages in order, for a chain of filters.
  std::array<RBJ::BiquadFilter*, 2> stages() { return {&mShelf, &mHighPass}; }

private:
  RBJ::BiquadFilter mShelf;
  RBJ::BiquadFilter mHighPass;
};

// The energy of each frame of a run: the weighted squares of its K-weighted samples, summed
// over the channels.
class FrameEnergies
{
public:
  static constexpr std::size_t kFrames = 1024;

  // For frames offset .. offset+frames-1 of the channels, at most kFrames of them.
  const double* of(std::vector<Filter>& filters, const std::vector<double>& weights,
                   const double* const* channels, std::size_t offset, std::size_t frames);

private:
  void addSquares(double weight, const double* samples, std::size_t frames);

  std::array<double, kFrames> mEnergies{};
  std::array<std::array<double, kFrames>, 2> mFiltered{};
};
} // namespace k_weighting
