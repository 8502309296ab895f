#pragma once

#include "analysis/k_weighted_meters.h"
#include "analysis/rbj_biquad.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// The isolating filters of several bands, from rest, run side by side over one input, so that
// their recursions overlap. Each filters the first one or two channels exactly as
// RBJ::BiquadFilter would alone and passes the others unchanged, as FilterBand does; what is
// kept of each band is the energy of every frame (the channels' weighted squares, summed), which
// goes straight into the band's meter.
class SideBySideBands
{
public:
  static constexpr std::size_t kBands = 6;

  SideBySideBands(const std::array<RBJ::Coefficients, kBands>& bands,
                  std::vector<double> channelWeights);

  // Filters frames of every band and adds the frames' energies of the first meters.size() bands
  // to meters[band], in frame order as IntegratedLoudness::addEnergies sums them; the bands
  // past those are only filtered.
  void measure(const double* const* channels, std::size_t frames,
               std::span<IntegratedLoudness> meters);

  // What the filters run from: their coefficients, their histories per channel (first, second)
  // and the channels' weights.
  struct Run
  {
    std::array<RBJ::Coefficients, kBands> bands;
    std::array<std::array<RBJ::History, kBands>, 2> histories{};
    std::vector<double> weights;
  };

private:
  Run mRun;
};
