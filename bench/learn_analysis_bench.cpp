#include "analysis/captured_audio.h"
#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "bench_signals.h"

#include <algorithm>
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

// One offline analysis of five minutes of stereo at 48 kHz, beside one libebur128 integrated
// pass over the same track. "ratio" compares the analysis with as many plain meter passes as
// it makes. The track is handed over as planar doubles, or (Captured) as the capture keeps it.
template <bool Captured> void OfflineAnalysisOfFiveMinutes(benchmark::State& state)
{
  const auto track = makeStereoProgramme(kRate, kTrackSeconds);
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
  state.counters["x_realtime"] = kTrackSeconds / analysis;
  state.counters["meter_passes"] = passes;
  state.counters["libebur128_pass_s"] = pass;
  state.counters["ratio"] = analysis / (passes * pass);
}
BENCHMARK(OfflineAnalysisOfFiveMinutes<false>)
    ->Name("OfflineAnalysisOfFiveMinutes")
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK(OfflineAnalysisOfFiveMinutes<true>)
    ->Name("OfflineAnalysisOfFiveMinutesCaptured")
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
} // namespace
