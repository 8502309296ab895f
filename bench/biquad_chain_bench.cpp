#include "analysis/rbj_biquad.h"
#include "bench_signals.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 4096;

// A chain of `state.range(0)` stereo stages (shelves on the left, peaks on the right, all
// filtering) over blocks of 4096 frames, the audio refreshed for every block outside the timing.
void StereoChain(benchmark::State& state)
{
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<RBJ::BiquadFilter> firstFilters(count), secondFilters(count);
  std::vector<RBJ::BiquadFilter*> firsts, seconds;
  for (std::size_t s = 0; s < count; ++s)
  {
    const RBJ::Design design{kRate, 60 + 900 * static_cast<int>(s), 0.7, 3.0};
    firstFilters[s].setCoefficients(RBJ::HighShelf::design(design));
    secondFilters[s].setCoefficients(RBJ::PeakingEQ::design(design));
    firsts.push_back(&firstFilters[s]);
    seconds.push_back(&secondFilters[s]);
  }
  const auto programme = makeStereoProgramme(kRate, double(kBlock) / kRate);
  auto first = programme[0], second = programme[1];
  for (auto _ : state)
  {
    state.PauseTiming();
    first = programme[0], second = programme[1];
    state.ResumeTiming();
    RBJ::BiquadFilter::processPairs(firsts.data(), seconds.data(), static_cast<int>(count),
                                    first.data(), second.data(), kBlock);
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
} // namespace

BENCHMARK(StereoChain)->Arg(2)->Arg(3)->Arg(5)->Arg(8);
