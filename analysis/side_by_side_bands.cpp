#include "analysis/side_by_side_bands.h"

#include <algorithm>
#include <utility>

namespace
{
// Two lanes, one per channel, in one vector register.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));

Lanes both(double value)
{
  return Lanes{value, value};
}
} // namespace

SideBySideBands::SideBySideBands(const std::array<RBJ::Coefficients, kBands>& bands,
                                 std::vector<double> channelWeights)
    : mBands(bands), mWeights(std::move(channelWeights))
{
}

void SideBySideBands::energiesOf(const double* const* channels, std::size_t frames,
                                 const std::array<double*, kBands>& energies)
{
  const std::size_t channelCount = mWeights.size();
  const bool stereo = channelCount >= 2;
  const double firstWeight = mWeights[0];
  const double secondWeight = stereo ? mWeights[1] : 0.0;
  std::array<Lanes, kBands> b0, b1, b2, a1, a2, y1, y2;
  for (std::size_t b = 0; b < kBands; ++b)
  {
    const RBJ::Coefficients& c = mBands[b];
    b0[b] = both(c.b0), b1[b] = both(c.b1), b2[b] = both(c.b2), a1[b] = both(c.a1),
    a2[b] = both(c.a2);
    y1[b] = Lanes{mFirst[b].y1, mSecond[b].y1};
    y2[b] = Lanes{mFirst[b].y2, mSecond[b].y2};
  }
  // Every band hears the same input, so they share its history.
  Lanes x1{mFirst[0].x1, mSecond[0].x1}, x2{mFirst[0].x2, mSecond[0].x2};
  for (std::size_t i = 0; i < frames; ++i)
  {
    const Lanes x{channels[0][i], stereo ? channels[1][i] : 0.0};
    for (std::size_t b = 0; b < kBands; ++b)
    {
      const Lanes y = ((b0[b] * x + b1[b] * x1) + (b2[b] * x2 - a2[b] * y2[b])) - a1[b] * y1[b];
      y2[b] = y1[b];
      y1[b] = y;
      const Lanes e = y * y;
      energies[b][i] = firstWeight * e[0] + secondWeight * e[1];
    }
    x2 = x1;
    x1 = x;
  }
  for (std::size_t b = 0; b < kBands; ++b)
  {
    mFirst[b] = {x1[0], x2[0], y1[b][0], y2[b][0]};
    mSecond[b] = {x1[1], x2[1], y1[b][1], y2[b][1]};
  }
  // The channels past the second pass unfiltered.
  for (std::size_t c = 2; c < channelCount; ++c)
    for (std::size_t b = 0; b < kBands; ++b)
      for (std::size_t i = 0; i < frames; ++i)
        energies[b][i] += mWeights[c] * (channels[c][i] * channels[c][i]);
}
