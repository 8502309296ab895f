/*
 * Times the project's integrated loudness meter against raw libebur128 over the same five minutes
 * of stereo in every iteration. The audio is interleaved once, before timing; each iteration
 * builds a fresh meter and a fresh library state, and the clock reading at rawStart splits the
 * iteration into two separately summed costs.
 */
#include "analysis/loudness_meters.h"
#include "bench_signals.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ebur128.h>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 4096;

double seconds(std::chrono::steady_clock::duration duration)
{
  return std::chrono::duration<double>(duration).count();
}

// The integrated meter over five minutes of planar stereo, beside raw libebur128 over the same
// audio already interleaved, each fed in the same blocks. "overhead_pct" is the meter's cost
// over the library's.
void IntegratedMeterVsLibebur128(benchmark::State& state)
{
  const auto planar = makeStereoProgramme(kRate, 300.0);
  const std::size_t frames = planar[0].size();
  std::vector<double> interleaved(frames * 2);
  // Interleaving happens outside the loop, so its cost is charged to neither side.
  for (std::size_t i = 0; i < frames; ++i)
  {
    interleaved[2 * i] = planar[0][i];
    interleaved[2 * i + 1] = planar[1][i];
  }

  double meterSeconds = 0.0, rawSeconds = 0.0;
  for (auto _ : state)
  {
    const auto meterStart = std::chrono::steady_clock::now();
    AutoGainLUFSIntegrated meter;
    meter.mNumChannels = 2;
    meter.setSampleRate(kRate);
    for (std::size_t pos = 0; pos < frames; pos += kBlock)
    {
      const double* block[] = {planar[0].data() + pos, planar[1].data() + pos};
      meter.addFrames(block, static_cast<int>(std::min<std::size_t>(kBlock, frames - pos)));
    }
    benchmark::DoNotOptimize(meter.getLoudness());
    const auto rawStart = std::chrono::steady_clock::now();
    ebur128_state* raw = ebur128_init(2, kRate, EBUR128_MODE_I);
    // 300 s at 48000 Hz is 14,400,000 frames: 3515 full blocks, then one of 2560; pos counts
    // frames, hence 2 * pos doubles.
    for (std::size_t pos = 0; pos < frames; pos += kBlock)
      ebur128_add_frames_double(raw, interleaved.data() + 2 * pos,
                                std::min<std::size_t>(kBlock, frames - pos));
    double loudness = 0.0;
    ebur128_loudness_global(raw, &loudness);
    benchmark::DoNotOptimize(loudness);
    ebur128_destroy(&raw);
    const auto end = std::chrono::steady_clock::now();
    // Each side's time includes its setup and teardown.
    meterSeconds += seconds(rawStart - meterStart);
    rawSeconds += seconds(end - rawStart);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["meter_s"] = meterSeconds / iterations;
  state.counters["libebur128_s"] = rawSeconds / iterations;
  // Totals give the same ratio as averages; e.g. 1.2 s against 1.0 s reports 20.
  state.counters["overhead_pct"] = 100.0 * (meterSeconds / rawSeconds - 1.0);
}
BENCHMARK(IntegratedMeterVsLibebur128)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
