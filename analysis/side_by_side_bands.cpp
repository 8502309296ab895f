#include "analysis/side_by_side_bands.h"

#include <algorithm>
#include <utility>

namespace
{
// Vectors of two channels' lanes: one band in a pair, two in a quad (where the CPU has room).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using Energies = std::array<double*, SideBySideBands::kBands>;

template <class Vector> struct Bands
{
  static constexpr std::size_t kPerVector = sizeof(Vector) / sizeof(double) / 2;
  static constexpr std::size_t kVectors = SideBySideBands::kBands / kPerVector;

  std::array<Vector, kVectors> b0, b1, b2, a1, a2, y1, y2;
  Vector x1, x2;
};

// Each lane computes exactly what RBJ::BiquadFilter computes alone, whatever the vector.
template <class Vector>
[[gnu::always_inline]] inline void runBands(SideBySideBands::Run& run, const double* first,
                                            const double* second, std::size_t frames,
                                            const Energies& out)
{
  using State = Bands<Vector>;
  State s;
  for (std::size_t v = 0; v < State::kVectors; ++v)
    for (std::size_t j = 0; j < State::kPerVector; ++j)
    {
      const std::size_t band = v * State::kPerVector + j;
      const RBJ::Coefficients& c = run.bands[band];
      for (std::size_t channel = 0; channel < 2; ++channel)
      {
        const std::size_t lane = 2 * j + channel;
        const RBJ::History& h = run.histories[channel][band];
        s.b0[v][lane] = c.b0, s.b1[v][lane] = c.b1, s.b2[v][lane] = c.b2;
        s.a1[v][lane] = c.a1, s.a2[v][lane] = c.a2;
        s.y1[v][lane] = h.y1, s.y2[v][lane] = h.y2;
        // Every band hears the same input, so they share its history.
        s.x1[lane] = run.histories[channel][0].x1, s.x2[lane] = run.histories[channel][0].x2;
      }
    }
  const double firstWeight = run.firstWeight, secondWeight = run.secondWeight;
  for (std::size_t i = 0; i < frames; ++i)
  {
    const double left = first[i], right = second ? second[i] : 0.0;
    Vector x;
    if constexpr (State::kPerVector == 1)
      x = Vector{left, right};
    else
      x = Vector{left, right, left, right};
    for (std::size_t v = 0; v < State::kVectors; ++v)
    {
      const Vector y = ((s.b0[v] * x + s.b1[v] * s.x1) + (s.b2[v] * s.x2 - s.a2[v] * s.y2[v])) -
                       s.a1[v] * s.y1[v];
      s.y2[v] = s.y1[v];
      s.y1[v] = y;
      const Vector e = y * y;
      for (std::size_t j = 0; j < State::kPerVector; ++j)
        out[v * State::kPerVector + j][i] = firstWeight * e[2 * j] + secondWeight * e[2 * j + 1];
    }
    s.x2 = s.x1;
    s.x1 = x;
  }
  for (std::size_t band = 0; band < SideBySideBands::kBands; ++band)
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
      const std::size_t v = band / State::kPerVector;
      const std::size_t lane = 2 * (band % State::kPerVector) + channel;
      run.histories[channel][band] = {s.x1[channel], s.x2[channel], s.y1[v][lane], s.y2[v][lane]};
    }
}

[[gnu::target("avx2")]] void runQuads(SideBySideBands::Run& run, const double* first,
                                      const double* second, std::size_t frames, const Energies& out)
{
  runBands<Quad>(run, first, second, frames, out);
}

void runPairs(SideBySideBands::Run& run, const double* first, const double* second,
              std::size_t frames, const Energies& out)
{
  runBands<Pair>(run, first, second, frames, out);
}

// MinGW-w64's GCC does not align its stack for 32-byte vectors (GCC bug 54412), so Windows
// builds keep to pairs.
#if defined(_WIN32)
const bool kQuadsFit = false;
#else
const bool kQuadsFit = __builtin_cpu_supports("avx2");
#endif
} // namespace

SideBySideBands::SideBySideBands(const std::array<RBJ::Coefficients, kBands>& bands,
                                 std::vector<double> channelWeights)
    : mWeights(std::move(channelWeights))
{
  mRun.bands = bands;
  mRun.firstWeight = mWeights[0];
  mRun.secondWeight = mWeights.size() >= 2 ? mWeights[1] : 0.0;
}

void SideBySideBands::energiesOf(const double* const* channels, std::size_t frames,
                                 const std::array<double*, kBands>& energies)
{
  const std::size_t channelCount = mWeights.size();
  const double* second = channelCount >= 2 ? channels[1] : nullptr;
  (kQuadsFit ? runQuads : runPairs)(mRun, channels[0], second, frames, energies);
  // The channels past the second pass unfiltered.
  for (std::size_t c = 2; c < channelCount; ++c)
    for (std::size_t b = 0; b < kBands; ++b)
      for (std::size_t i = 0; i < frames; ++i)
        energies[b][i] += mWeights[c] * (channels[c][i] * channels[c][i]);
}
