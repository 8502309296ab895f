#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "bench_signals.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ebur128.h>

namespace
{
constexpr int kRate = 48000;
constexpr double kTrackSeconds = 300.0;

double seconds(std::chrono::steady_clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

double libebur128PassSeconds(const std::vector<std::vector<double>>& planar)
{
  const std::size_t frames = planar[0].size();
  std::vector<double> interleaved(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
  {
    interleaved[2 * i] = planar[0][i];
    interleaved[2 * i + 1] = planar[1][i];
  }
  const auto start = std::chrono::steady_clock::now();
  ebur128_state* state = ebur128_init(2, kRate, EBUR128_MODE_I);
  ebur128_add_frames_double(state, interleaved.data(), frames);
  double loudness = 0.0;
  ebur128_loudness_global(state, &loudness);
  benchmark::DoNotOptimize(loudness);
  ebur128_destroy(&state);
  return seconds(std::chrono::steady_clock::now() - start);
}

// The whole-track pass, the six flat band passes and one pass per corrected band.
int meterPasses(LearnAnalyzer& analyzer)
{
  const int reference = analyzer.getReferenceBandIndex();
  if (reference < 0)
    return 1 + learn_rules::kNumBands;
  const double highPassHz = analyzer.getHighPassFrequency();
  int corrected = 0;
  for (int b = 0; b < learn_rules::kNumBands; ++b)
  {
    if (learn_rules::IsBandEligible(b, highPassHz) &&
        learn_rules::IsWithinCorrectionWindow(analyzer.getFlatBandLoudness(b),
                                              analyzer.getFlatBandLoudness(reference)))
      ++corrected;
  }
  return 1 + learn_rules::kNumBands + corrected;
}

// One offline analysis of five minutes of stereo at 48 kHz, beside one libebur128 integrated
// pass over the same track. "ratio" compares the analysis with as many plain meter passes as
// it makes.
void OfflineAnalysisOfFiveMinutes(benchmark::State& state)
{
  const auto track = makeStereoProgramme(kRate, kTrackSeconds);
  double analysisSeconds = 0.0, passSeconds = 0.0;
  int passes = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    auto audio = track;
    LearnAnalyzer analyzer;
    analyzer.setTimeout(false, 0);
    analyzer.setChannelCount(2);
    analyzer.setSampleRate(kRate);
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(analyzer.runOfflineLearn(std::move(audio), nullptr, 0));
    analysisSeconds += seconds(std::chrono::steady_clock::now() - start);

    state.PauseTiming();
    passes = meterPasses(analyzer);
    passSeconds += libebur128PassSeconds(track);
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  const double analysis = analysisSeconds / iterations;
  const double pass = passSeconds / iterations;
  state.counters["analysis_s"] = analysis;
  state.counters["x_realtime"] = kTrackSeconds / analysis;
  state.counters["meter_passes"] = passes;
  state.counters["libebur128_pass_s"] = pass;
  state.counters["ratio"] = analysis / (passes * pass);
}
BENCHMARK(OfflineAnalysisOfFiveMinutes)->Unit(benchmark::kSecond)->Iterations(3);
} // namespace
