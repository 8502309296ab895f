#pragma once

#include "analysis/filter_band.h"
#include "analysis/k_weighting.h"
#include "analysis/rbj_biquad.h"

#include <array>
#include <vector>

// Filters of two channels, one pair after another, run as one chain of pairs so that their
// recursions overlap: what each pair's own pass over the block would give, bit for bit.
class StereoChain
{
public:
  // A band adds its pair where it filters both channels; a band that would do nothing adds none.
  void add(FilterBand& band);
  // Both stages of the K-weighting of the first two channels.
  void add(std::vector<k_weighting::Filter>& kWeighting);
  void process(double* const* channels, int frames);

private:
  void add(std::array<RBJ::BiquadFilter*, 2> pair);

  std::vector<RBJ::BiquadFilter*> mFirsts;
  std::vector<RBJ::BiquadFilter*> mSeconds;
};
