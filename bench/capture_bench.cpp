#include "analysis/capture_worker.h"
#include "analysis/captured_audio.h"
#include "analysis/processing_engine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlockFrames = 128;
// Blocks per capture round: one second, well inside the ring's three.
constexpr int kBlocksPerRound = kRate / kBlockFrames;

struct StereoBlock
{
  StereoBlock()
      : left(kBlockFrames), right(kBlockFrames), outLeft(kBlockFrames), outRight(kBlockFrames)
  {
    for (int i = 0; i < kBlockFrames; ++i)
    {
      left[static_cast<size_t>(i)] = 0.5 * std::sin(0.05 * i);
      right[static_cast<size_t>(i)] = 0.5 * std::cos(0.05 * i);
    }
  }
  std::vector<double> left, right, outLeft, outRight;
  const double* in[2] = {left.data(), right.data()};
  double* out[2] = {outLeft.data(), outRight.data()};
};

// The audio path's own per-block work: a one-pole glide of the output gain over the block.
void BM_SmoothedGainLoop(benchmark::State& state)
{
  StereoBlock block;
  const double a = std::exp(-1.0 / (kRate * 0.03));
  const double target = 1.5;
  double g = 1.0;
  for (auto _ : state)
  {
    const double d = (1.0 - a) * target;
    for (int s = 0; s < kBlockFrames; ++s)
    {
      g = a * g + d;
      for (int k = 0; k < 2; ++k)
        block.out[k][s] = g * block.in[k][s];
    }
    benchmark::DoNotOptimize(block.out[0]);
    benchmark::ClobberMemory();
    if (g > 1.49)
      g = 1.0; // keep gliding
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmoothedGainLoop);

// processLearnBlock per 128-frame stereo block while capturing. Every simulated second the
// capture starts over, outside the timing, so the ring never fills faster than real time.
void BM_ProcessLearnBlock(benchmark::State& state)
{
  StereoBlock block;
  ProcessingEngine engine;
  engine.setSampleRate(kRate);
  int blocks = 0;
  for (auto _ : state)
  {
    engine.processLearnBlock(block.in, kBlockFrames, true);
    if (++blocks == kBlocksPerRound)
    {
      state.PauseTiming();
      engine.resetLearn();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      blocks = 0;
      state.ResumeTiming();
    }
  }
  CaptureProgress progress;
  engine.getCaptureProgress(progress);
  if (progress.failureCode != 0)
    state.SkipWithError("the capture failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessLearnBlock);

// The capture worker's own work while the host plays: ten seconds of stereo at 48 kHz in blocks
// of 128 frames, rendered offline so that no block is lost, until the worker has drained them.
// For instructions per captured frame run it under callgrind, collecting only in
// CaptureWorker::drain, and divide by "frames".
void BM_CaptureWorkerWhilePlaying(benchmark::State& state)
{
  constexpr int kSeconds = 10;
  StereoBlock block;
  for (auto _ : state)
  {
    CaptureWorker worker;
    worker.resetCapture(kRate, 2);
    worker.setRenderingOffline(true);
    for (int b = 0; b < kSeconds * kRate / kBlockFrames; ++b)
      worker.pushBlock(block.in, kBlockFrames, true, -60.0);
    while (worker.progress().backlogSeconds > 0.0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (worker.hasFailed())
      state.SkipWithError("the capture failed");
  }
  state.counters["frames"] = static_cast<double>(kSeconds * kRate);
}
BENCHMARK(BM_CaptureWorkerWhilePlaying)->Unit(benchmark::kMillisecond)->Iterations(1);

// Memory held for one minute of captured stereo 48 kHz audio.
void BM_CaptureMemoryPerMinute(benchmark::State& state)
{
  CaptureSlot slot{};
  slot.frames = CaptureSlot::kFrames;
  slot.channels = 2;
  slot.sampleRate = kRate;
  slot.hasAudio = true;
  constexpr int kSlotsPerMinute = 60 * kRate / CaptureSlot::kFrames;
  size_t bytes = 0;
  for (auto _ : state)
  {
    CapturedAudio audio;
    for (int i = 0; i < kSlotsPerMinute; ++i)
      audio.append(slot, 2);
    bytes = audio.bytesHeld();
  }
  state.counters["bytes_per_minute"] = static_cast<double>(bytes);
  state.counters["bytes_per_sample_per_channel"] = static_cast<double>(bytes) / (60.0 * kRate * 2);
}
BENCHMARK(BM_CaptureMemoryPerMinute)->Unit(benchmark::kMillisecond);
} // namespace
