#include "analysis/rbj_biquad_chain.h"
#include "bench_signals.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 4096;

using Kernel = void (*)(RBJ::chain::Stages&, int, double*, double*, int);

// A chain of `state.range(0)` stereo stages (shelves, peaks and high-passes, as the analysis
// runs them) over blocks of 4096 frames, the audio refreshed for every block outside the timing.
void runChain(benchmark::State& state, Kernel kernel)
{
  const int count = static_cast<int>(state.range(0));
  RBJ::chain::Stages stages;
  for (int s = 0; s < count; ++s)
  {
    const RBJ::Design design{kRate, 60 + 900 * s, 0.7, 3.0};
    stages[static_cast<std::size_t>(s)] = {RBJ::HighShelf::design(design),
                                           RBJ::PeakingEQ::design(design), {}, {}};
  }
  const auto programme = makeStereoProgramme(kRate, double(kBlock) / kRate);
  auto first = programme[0], second = programme[1];
  for (auto _ : state)
  {
    state.PauseTiming();
    first = programme[0], second = programme[1];
    state.ResumeTiming();
    kernel(stages, count, first.data(), second.data(), kBlock);
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void ChainOfPairs(benchmark::State& state)
{
  runChain(state, RBJ::chain::runPairs);
}

void ChainOfQuads(benchmark::State& state)
{
  if (!RBJ::chain::quadsFit())
    return state.SkipWithError("this CPU has no AVX2");
  runChain(state, RBJ::chain::runQuads);
}
} // namespace

BENCHMARK(ChainOfPairs)->Arg(2)->Arg(3)->Arg(5)->Arg(8);
BENCHMARK(ChainOfQuads)->Arg(2)->Arg(3)->Arg(5)->Arg(8);
