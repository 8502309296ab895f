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
#include "host/hosting/host_context.h"
#include "host/hosting/parameter_changes.h"
#include "platform/vst3/instance.h"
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

template <typename Sample>
struct StereoBlockOf
{
  explicit StereoBlockOf(int frames) : mFrames(frames)
  {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (int c = 0; c < kChannels; ++c)
    {
      loop[c].resize(kLoopFrames + static_cast<size_t>(frames));
      out[c].resize(static_cast<size_t>(frames));
      for (Sample& sample : loop[c])
        sample = static_cast<Sample>(noise(random));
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
  std::vector<Sample> loop[kChannels];
  std::vector<Sample> out[kChannels];
  Sample* inPtr[kChannels];
  Sample* outPtr[kChannels];

private:
  int mFrames;
  int mPosition = 0;
};
using StereoBlock = StereoBlockOf<double>;

// Waits until the capture is at most a second behind, without sleeping, so the core stays as
// fast as the audio thread's core would be.
void WaitForCapture(ProcessingEngine& engine)
{
  CaptureProgress progress;
  do
    engine.getCaptureProgress(progress);
  while (progress.backlogSeconds > kMaxCaptureBacklogSeconds && progress.reason == kReasonNone);
}

// Between batches, untimed: waits for the capture and keeps its memory bounded.
void EndBatch(benchmark::State& state, BrimelStavemark& plugin)
{
  state.PauseTiming();
  WaitForCapture(*plugin.mEngine);
  if (plugin.mCapturedSeconds > 20.0)
    plugin.mEngine->resetLearn();
  state.ResumeTiming();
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
      EndBatch(state, plugin);
      inBatch = 0;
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

// The same through the VST 3 interface as a DAW calls it: 32-bit audio, the transport in the
// process context, an automation point of "Output Gain" in every block, and output changes
// that carry the value the plug-in keeps instead (unity until it has learned) back.
void BM_Vst3ProcessWhileLearning(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  const int blocksPerBatch = std::max(1, kFramesPerBatch / frames);
  UseTemporaryDataHome();
  HostContext host("bench");
  auto* instance = new vst3::Vst3Instance(MakePlug(iplug::InstanceInfo{}));
  const auto component = vst3::Ptr<v3_funknown>::Adopt(instance->Unknown())
                             .Query<v3_component>(v3_component_iid);
  const auto processor = component.Query<v3_audio_processor>(v3_audio_processor_iid);
  v3_cpp_obj_initialize(component.get(), host.Interface());
  v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, frames, kRate};
  processor->setup_processing(processor.get(), &setup);
  component->set_active(component.get(), true);
  auto& plugin = static_cast<BrimelStavemark&>(instance->plugin());

  StereoBlockOf<float> block(frames);
  v3_audio_bus_buffers input{};
  input.num_channels = kChannels;
  v3_audio_bus_buffers output{};
  output.num_channels = kChannels;
  output.channel_buffers_32 = block.outPtr;
  v3_process_context context{};
  context.state = V3_PROCESS_CTX_PLAYING;
  ParameterChanges changes;
  ParameterChanges outputChanges;
  v3_process_data data{};
  data.symbolic_sample_size = V3_SAMPLE_32;
  data.nframes = frames;
  data.num_input_buses = data.num_output_buses = 1;
  data.inputs = &input;
  data.outputs = &output;
  data.input_params = changes.Interface();
  data.output_params = outputChanges.Interface();
  data.ctx = &context;
  int inBatch = 0;
  for (auto _ : state)
  {
    input.channel_buffers_32 = block.inPtr;
    changes.Clear();
    changes.Add({kOutputGain, 0, 0.45});
    outputChanges.Clear();
    processor->process(processor.get(), &data);
    benchmark::DoNotOptimize(block.out[0].data());
    block.advance();
    if (++inBatch == blocksPerBatch)
    {
      EndBatch(state, plugin);
      inBatch = 0;
    }
  }
  component->set_active(component.get(), false);
  v3_cpp_obj_terminate(component.get());
  state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_Vst3ProcessWhileLearning)->Arg(1)->Arg(128)->Arg(512);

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
