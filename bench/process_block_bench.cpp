// Block processing of one instance while it learns, beside the bare smoothed-gain loop that
// is the least any gain plug-in does, over the same buffers in the same run.

#include <stdlib.h>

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
// Blocks between looks at the capture (about 0.34 s of audio), and how far the capture may fall
// behind before the run waits for it: the ring holds about 2.7 s, and a block that does not fit
// would fail the capture.
constexpr int kBlocksPerBatch = 128;
constexpr double kMaxCaptureBacklogSeconds = 1.0;

struct StereoBlock
{
  StereoBlock()
  {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.1);  // well above the learn threshold
    for (int c = 0; c < kChannels; ++c)
    {
      in[c].resize(kFrames);
      out[c].resize(kFrames);
      for (double& sample : in[c])
        sample = noise(random);
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
  }
  std::vector<double> in[kChannels];
  std::vector<double> out[kChannels];
  double* inPtr[kChannels];
  double* outPtr[kChannels];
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

void BM_ProcessBlockWhileLearning(benchmark::State& state)
{
  UseTemporaryDataHome();
  BrimelStavemark plugin{iplug::InstanceInfo{}};
  plugin.SetupProcessing(kRate, kFrames, kChannels);
  plugin.mLearned = true;  // lets the output gain follow the parameter, so the glide runs
  plugin.SetParameterFromHost(kOutputGain, plugin.GetParam(kOutputGain)->ToNormalized(-6.0), 0);
  plugin.mLearned = false;
  StereoBlock block;
  int inBatch = 0;
  for (auto _ : state)
  {
    plugin.ProcessBuffers(block.inPtr, block.outPtr, kFrames, kChannels, true);
    benchmark::DoNotOptimize(block.out[0].data());
    if (++inBatch == kBlocksPerBatch)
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
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ProcessBlockWhileLearning);

void BM_BareSmoothedGain(benchmark::State& state)
{
  StereoBlock block;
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
