#include "analysis/captured_audio.h"
#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "bench_signals.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ebur128.h>
#include <thread>

namespace
{
constexpr int kRate = 48000;
constexpr double kFiveMinutes = 300.0;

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

// The capture as the capture worker keeps it: float chunks, read in place by the analysis.
CapturedAudio capture(const std::vector<std::vector<double>>& planar)
{
  CapturedAudio audio;
  CaptureSlot slot{};
  slot.hasAudio = true;
  slot.sampleRate = kRate;
  slot.channels = 2;
  for (std::size_t start = 0; start < planar[0].size(); start += CaptureSlot::kFrames)
  {
    slot.frames = static_cast<uint32_t>(
        std::min<std::size_t>(CaptureSlot::kFrames, planar[0].size() - start));
    for (int c = 0; c < 2; ++c)
      std::copy_n(planar[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(start),
                  slot.frames, slot.samples[c]);
    audio.append(slot, 2);
  }
  return audio;
}

// One offline analysis of stereo at 48 kHz (the argument: seconds), beside one libebur128
// integrated pass over the same track. "ratio" compares the analysis with as many plain meter
// passes as it makes. The track is handed over as planar doubles, or (Captured) as the capture
// keeps it.
template <bool Captured> void OfflineAnalysisOf(benchmark::State& state)
{
  const auto trackSeconds = static_cast<double>(state.range(0));
  const auto track = makeStereoProgramme(kRate, trackSeconds);
  const CapturedAudio captured = Captured ? capture(track) : CapturedAudio{};
  double analysisSeconds = 0.0, passSeconds = 0.0;
  int passes = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    auto audio = Captured ? std::vector<std::vector<double>>{} : track;
    LearnAnalyzer analyzer;
    analyzer.setTimeout(false, 0);
    analyzer.setChannelCount(2);
    analyzer.setSampleRate(kRate);
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    if constexpr (Captured)
      benchmark::DoNotOptimize(analyzer.runOfflineLearn(captured, nullptr, 0));
    else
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
  state.counters["x_realtime"] = trackSeconds / analysis;
  state.counters["meter_passes"] = passes;
  state.counters["libebur128_pass_s"] = pass;
  state.counters["ratio"] = analysis / (passes * pass);
}
BENCHMARK(OfflineAnalysisOf<false>)
    ->Name("OfflineAnalysisOfFiveMinutes")
    ->Arg(300)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK(OfflineAnalysisOf<true>)
    ->Name("OfflineAnalysisOfFiveMinutesCaptured")
    ->Arg(300)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
// Linear in the length: six times the track, six times the time.
BENCHMARK(OfflineAnalysisOf<true>)
    ->Name("OfflineAnalysisOfThirtyMinutesCaptured")
    ->Arg(1800)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// How long an analysis takes to end once its generation moves on, in each of its sweeps: the
// generation moves as soon as the analysis has reached the stage (or, for the whole-track sweep,
// right after it starts). The spectrum stage transforms a frame or two, so the analysis may be
// past it by then.
void CancelLatency(benchmark::State& state)
{
  const auto stage = static_cast<AnalyzerStage>(state.range(0));
  const CapturedAudio captured = capture(makeStereoProgramme(kRate, kFiveMinutes));
  double worst = 0.0;
  for (auto _ : state)
  {
    LearnAnalyzer analyzer;
    analyzer.setTimeout(false, 0);
    analyzer.setChannelCount(2);
    analyzer.setSampleRate(kRate);
    std::atomic<std::uint64_t> generation{1};
    std::thread pass([&] { analyzer.runOfflineLearn(captured, &generation, 1); });
    while (analyzer.getLearnStage() < stage)
      std::this_thread::yield();
    const auto moved = std::chrono::steady_clock::now();
    generation.store(2);
    pass.join();
    const double latency = seconds(std::chrono::steady_clock::now() - moved);
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(CancelLatency)
    ->Arg(kStageIdle)
    ->Arg(kStageSpectrum)
    ->Arg(kStageBands)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
