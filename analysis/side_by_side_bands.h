#pragma once

#include "analysis/rbj_biquad.h"

#include <array>
#include <cstddef>
#include <vector>

// The isolating filters of several bands, from rest, run side by side over one input, so that
// their recursions overlap. Each filters the first one or two channels exactly as
// RBJ::BiquadFilter would alone and passes the others unchanged, as FilterBand does; what is
// kept of each band is the energy of every frame: the channels' weighted squares, summed.
class SideBySideBands
{
public:
  static constexpr std::size_t kBands = 6;

  SideBySideBands(const std::array<RBJ::Coefficients, kBands>& bands,
                  std::vector<double> channelWeights);

  // Writes frames energies for each band into energies[band].
  void energiesOf(const double* const* channels, std::size_t frames,
                  const std::array<double*, kBands>& energies);

  // What the filters run from: their coefficients, their histories per channel (first, second)
  // and those channels' weights.
  struct Run
  {
    std::array<RBJ::Coefficients, kBands> bands;
    std::array<std::array<RBJ::History, kBands>, 2> histories{};
    double firstWeight = 0.0;
    double secondWeight = 0.0;
  };

private:
  std::vector<double> mWeights;
  Run mRun;
};
