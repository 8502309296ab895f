/*
 * Gathers filters from bands and K-weighting stages into two parallel lists, one per channel, and
 * runs them over channels 0 and 1 as one chain of pairs.
 */
#include "analysis/stereo_chain.h"

#include <cstddef>

void StereoChain::add(FilterBand& band)
{
  add(band.stereoPair());
}

void StereoChain::add(std::vector<k_weighting::Filter>& kWeighting)
{
  const auto first = kWeighting[0].stages();
  const auto second = kWeighting[1].stages();
  for (std::size_t s = 0; s < first.size(); ++s)
    add({first[s], second[s]});
}

void StereoChain::add(std::array<RBJ::BiquadFilter*, 2> pair)
{
  // Dropping the whole pair keeps both lists the same length.
  if (!pair[0] || !pair[1])
    return;
  mFirsts.push_back(pair[0]);
  mSeconds.push_back(pair[1]);
}

void StereoChain::process(double* const* channels, int frames)
{
  RBJ::BiquadFilter::processPairs(mFirsts.data(), mSeconds.data(), static_cast<int>(mFirsts.size()),
                                  channels[0], channels[1], frames);
}
