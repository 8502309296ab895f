#include "analysis/side_by_side_bands.h"

#include "platform/avx2_vectors.h"

#include <algorithm>
#include <utility>

namespace
{
// Vectors of two channels' lanes: one band in a pair, two in a quad (where the CPU has room).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using Sums = std::array<double, SideBySideBands::kBands>;

template <class Vector> struct Bands
{
  static constexpr std::size_t kPerVector = sizeof(Vector) / sizeof(double) / 2;
  static constexpr std::size_t kVectors = SideBySideBands::kBands / kPerVector;

  std::array<Vector, kVectors> b0, b1, b2, a1, a2, y1, y2, sums;
  Vector x1, x2, weights;
};

// Each lane filters exactly as RBJ::BiquadFilter does alone, whatever the vector, and each band's
// sum takes the frames' energies one after another, each summed as
// (w0 * yL^2 + w1 * yR^2) + w2 * x2^2 + ... for the channels that pass unchanged.
template <class Vector, bool PastSecond>
[[gnu::always_inline]] inline void runBands(SideBySideBands::Run& run,
                                            const double* const* channels, std::size_t offset,
                                            std::size_t frames, Sums& sums)
{
  using State = Bands<Vector>;
  const std::size_t channelCount = run.weights.size();
  const double secondWeight = channelCount >= 2 ? run.weights[1] : 0.0;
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
        s.sums[v][lane] = sums[band];
        // Every band hears the same input, so they share its history.
        s.x1[lane] = run.histories[channel][0].x1, s.x2[lane] = run.histories[channel][0].x2;
        s.weights[lane] = channel == 0 ? run.weights[0] : secondWeight;
      }
    }
  const double* first = channels[0];
  const double* second = channelCount >= 2 ? channels[1] : nullptr;
  for (std::size_t i = offset; i < offset + frames; ++i)
  {
    const double left = first[i], right = second ? second[i] : 0.0;
    Vector x;
    if constexpr (State::kPerVector == 1)
      x = Vector{left, right};
    else
      x = Vector{left, right, left, right};
#pragma GCC unroll 6 // all the vectors, so that their filters' states and sums stay in registers
    for (std::size_t v = 0; v < State::kVectors; ++v)
    {
      const Vector y = ((s.b0[v] * x + s.b1[v] * s.x1) + (s.b2[v] * s.x2 - s.a2[v] * s.y2[v])) -
                       s.a1[v] * s.y1[v];
      s.y2[v] = s.y1[v];
      s.y1[v] = y;
      const Vector weighted = s.weights * (y * y);
      // Each band's two lanes swapped, so that each lane sums its band's two channels.
      Vector energy;
      if constexpr (State::kPerVector == 1)
        energy = weighted + __builtin_shufflevector(weighted, weighted, 1, 0);
      else
        energy = weighted + __builtin_shufflevector(weighted, weighted, 1, 0, 3, 2);
      if constexpr (PastSecond)
        for (std::size_t c = 2; c < channelCount; ++c)
          energy += run.weights[c] * (channels[c][i] * channels[c][i]);
      s.sums[v] += energy;
    }
    s.x2 = s.x1;
    s.x1 = x;
  }
  for (std::size_t band = 0; band < SideBySideBands::kBands; ++band)
  {
    const std::size_t v = band / State::kPerVector;
    const std::size_t lane = 2 * (band % State::kPerVector);
    sums[band] = s.sums[v][lane];
    for (std::size_t channel = 0; channel < 2; ++channel)
      run.histories[channel][band] = {s.x1[channel], s.x2[channel], s.y1[v][lane + channel],
                                      s.y2[v][lane + channel]};
  }
}

template <bool PastSecond>
[[gnu::target("avx2")]] void runQuads(SideBySideBands::Run& run, const double* const* channels,
                                      std::size_t offset, std::size_t frames, Sums& sums)
{
  runBands<Quad, PastSecond>(run, channels, offset, frames, sums);
}

template <bool PastSecond>
void runPairs(SideBySideBands::Run& run, const double* const* channels, std::size_t offset,
              std::size_t frames, Sums& sums)
{
  runBands<Pair, PastSecond>(run, channels, offset, frames, sums);
}
} // namespace

SideBySideBands::SideBySideBands(const std::array<RBJ::Coefficients, kBands>& bands,
                                 std::vector<double> channelWeights)
{
  mRun.bands = bands;
  mRun.weights = std::move(channelWeights);
}

// In runs that end where a meter's 100 ms step does, each band's step sum carried in a register.
void SideBySideBands::measure(const double* const* channels, std::size_t frames,
                              std::span<IntegratedLoudness> meters)
{
  const bool pastSecond = mRun.weights.size() > 2;
  const auto run = avx2VectorsFit() ? (pastSecond ? runQuads<true> : runQuads<false>)
                                    : (pastSecond ? runPairs<true> : runPairs<false>);
  meters = meters.first(std::min(meters.size(), kBands));
  for (std::size_t done = 0; done < frames;)
  {
    std::size_t length = frames - done;
    Sums sums{};
    for (std::size_t m = 0; m < meters.size(); ++m)
    {
      length = std::min(length, meters[m].framesLeftInStep());
      sums[m] = meters[m].stepEnergy();
    }
    run(mRun, channels, done, length, sums);
    for (std::size_t m = 0; m < meters.size(); ++m)
      meters[m].continueStep(sums[m], length);
    done += length;
  }
}
