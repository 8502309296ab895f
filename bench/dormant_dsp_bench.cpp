// The dormant DSP classes on 128-frame stereo blocks, beside a bare gain loop over the same
// programme in the same run.

#include "bench_signals.h"
#include "dormant/envelope_detector.h"
#include "dormant/eq_band.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <vector>

namespace
{

constexpr int kRate = 48000;
constexpr int kFrames = 128;

// Copies the next block of the programme into a working buffer, block after block.
class BlockFeed
{
public:
  // Four seconds of programme, used over and over. The processors write into mWork, so each block
  // starts from untouched programme audio rather than from the previous block's output.
  BlockFeed() : mProgramme(makeStereoProgramme(kRate, 4.0)), mWork(2, std::vector<double>(kFrames))
  {
    mChannels[0] = mWork[0].data();
    mChannels[1] = mWork[1].data();
  }
  double** next()
  {
    // Wraps before a block would run past the end. With 4 × 48000 = 192000 frames, exactly 1500
    // blocks fit, so the wrap comes at 192000 and no frames are skipped.
    if (mPosition + kFrames > mProgramme[0].size())
      mPosition = 0;
    for (int c = 0; c < 2; ++c)
      std::copy_n(mProgramme[c].begin() + static_cast<std::ptrdiff_t>(mPosition), kFrames,
                  mWork[c].begin());
    mPosition += kFrames;
    return mChannels;
  }

private:
  std::vector<std::vector<double>> mProgramme;
  std::vector<std::vector<double>> mWork;
  // Points into mWork's buffers, set once in the constructor. Those buffers are never resized, so
  // the pointers stay valid.
  double* mChannels[2] = {};
  std::size_t mPosition = 0;
};

template <typename Process> void RunBlocks(benchmark::State& state, Process&& process)
{
  BlockFeed feed;
  for (auto _ : state)
  {
    // The copy runs inside the timing for every benchmark, BareGain included, so it is a cost they
    // all share.
    double** channels = feed.next();
    process(channels);
    // Reading one output sample and clobbering memory keep the compiler from dropping the in-place
    // writes as unused.
    benchmark::DoNotOptimize(channels[0][0]);
    benchmark::ClobberMemory();
  }
  // Items are frames per channel: 128 for each timed block.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BareGain(benchmark::State& state)
{
  RunBlocks(state,
            [](double** channels)
            {
              for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kFrames; ++i)
                  channels[c][i] *= 0.7071;
            });
}
BENCHMARK(BareGain);

void EnvelopeDetectorAdaptive(benchmark::State& state)
{
  EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
  detector.setSampleRate(kRate);
  detector.setChannelCount(2);
  detector.setAdaptiveAttack(true);
  detector.setAdaptiveRelease(true);
  detector.setThresholdDb(-18.0);
  detector.setRatio(4.0);
  detector.setKneeDb(6.0);
  RunBlocks(state, [&](double** channels) { detector.process(channels, kFrames); });
}
BENCHMARK(EnvelopeDetectorAdaptive);

void EqBandModulated(benchmark::State& state, int type, double q)
{
  eqBand band;
  band.setSampleRate(kRate);
  band.setActive(true);
  band.setType(type);
  band.setQ(q);
  band.setFrequency(1000);
  band.setGain(6.0);
  // With modulation on, each timed block goes through the band's modulated path.
  band.setModulation(true);
  RunBlocks(state, [&](double** channels) { band.process(channels, kFrames); });
}
BENCHMARK_CAPTURE(EqBandModulated, type4_bandShelf, 4, 0.707);
BENCHMARK_CAPTURE(EqBandModulated, type5_butterworthBandShelf_q8, 5, 8.0);

} // namespace
