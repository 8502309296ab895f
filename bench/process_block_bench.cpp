// Block processing of one instance while it learns, beside the bare smoothed-gain loop that
// is the least any gain plug-in does, over the same buffers in the same run.

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "analysis/processing_engine.h"
#include "plugin/brimel_stavemark.h"

namespace
{

constexpr int kRate = 48000;
constexpr int kFrames = 128;
constexpr int kChannels = 2;
// Frames between looks at the capture (about 0.34 s of audio), and how far the capture may fall
// behind before the run waits for it: the ring holds about 2.7 s, and a block that does not fit
// would fail the capture.
constexpr int kFramesPerBatch = 16384;
constexpr double kMaxCaptureBacklogSeconds = 1.0;

// Noise well above the learn threshold, played a block at a time from a loop of kLoopFrames;
// blocks of a few frames still meet the odd sample below the threshold, as real ones do.
constexpr int kLoopFrames = 8192;

struct StereoBlock
{
  explicit StereoBlock(int frames) : mFrames(frames)
  {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (int c = 0; c < kChannels; ++c)
    {
      loop[c].resize(kLoopFrames + static_cast<size_t>(frames));
      out[c].resize(static_cast<size_t>(frames));
      for (double& sample : loop[c])
        sample = noise(random);
      inPtr[c] = loop[c].data();
      outPtr[c] = out[c].data();
    }
  }
  // Moves the input on to the next block of the loop.
  void advance()
  {
    mPosition = (mPosition + mFrames) % kLoopFrames;
    for (int c = 0; c < kChannels; ++c)
      inPtr[c] = loop[c].data() + mPosition;
  }
  std::vector<double> loop[kChannels];
  std::vector<double> out[kChannels];
  double* inPtr[kChannels];
  double* outPtr[kChannels];

private:
  int mFrames;
  int mPosition = 0;
};

// Waits until the capture is at most a second behind, without sleeping, so the core stays as
// fast as the audio thread's core would be.
void WaitForCapture(ProcessingEngine& engine)
{
  CaptureProgress progress;
  do
    engine.getCaptureProgress(progress);
  while (progress.backlogSeconds > kMaxCaptureBacklogSeconds && progress.reason == kReasonNone);
}

void UseTemporaryDataHome()
{
  static const std::string root = [] {
    const auto folder = std::filesystem::temp_directory_path() / "stavemark-bench-XXXXXX";
    std::string pattern = folder.string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);
}

// The argument is the host's block size: hosts that split blocks at automation points send a
// few frames at a time, so the per-block cost counts as much as the per-frame one.
void BM_ProcessBlockWhileLearning(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  const int blocksPerBatch = std::max(1, kFramesPerBatch / frames);
  UseTemporaryDataHome();
  BrimelStavemark plugin{iplug::InstanceInfo{}};
  plugin.SetupProcessing(kRate, frames, kChannels);
  plugin.mLearned = true;  // lets the output gain follow the parameter, so the glide runs
  plugin.SetParameterFromHost(kOutputGain, plugin.GetParam(kOutputGain)->ToNormalized(-6.0), 0);
  plugin.mLearned = false;
  StereoBlock block(frames);
  int inBatch = 0;
  for (auto _ : state)
  {
    plugin.ProcessBuffers(block.inPtr, block.outPtr, frames, kChannels, true);
    benchmark::DoNotOptimize(block.out[0].data());
    block.advance();
    if (++inBatch == blocksPerBatch)
    {
      state.PauseTiming();
      WaitForCapture(*plugin.mEngine);
      if (plugin.mCapturedSeconds > 20.0)
        plugin.mEngine->resetLearn();  // keeps the capture's memory bounded
      inBatch = 0;
      state.ResumeTiming();
    }
  }
  if (plugin.mCaptureReason == kReasonFailed || !plugin.mLearnArmed)
  {
    const std::string why = "the capture did not keep learning: reason " +
                            std::to_string(plugin.mCaptureReason.load()) + ", failure " +
                            std::to_string(plugin.mCaptureFailure.load());
    state.SkipWithError(why.c_str());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ProcessBlockWhileLearning)->Arg(1)->Arg(128)->Arg(512);

void BM_BareSmoothedGain(benchmark::State& state)
{
  StereoBlock block(kFrames);
  const double coefficient = std::exp(-1.0 / (kRate * 0.03));
  const double target = std::exp(-6.0 * kDBToLinear);
  double gain = 1.0;
  for (auto _ : state)
  {
    const double step = (1.0 - coefficient) * target;
    for (int s = 0; s < kFrames; ++s)
    {
      gain = coefficient * gain + step;
      for (int c = 0; c < kChannels; ++c)
        block.outPtr[c][s] = gain * block.inPtr[c][s];
    }
    benchmark::DoNotOptimize(block.out[0].data());
    benchmark::DoNotOptimize(gain);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BareSmoothedGain);

} // namespace
