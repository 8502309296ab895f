#include "analysis/k_weighted_meters.h"
#include "analysis/rbj_biquad.h"
#include "analysis/side_by_side_bands.h"
#include "reading_signals.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The bands side by side against each band alone: every channel through its own filter, the
// frames' energies summed into the meter one after another by IntegratedLoudness::addEnergies.
namespace
{
constexpr std::size_t kBands = SideBySideBands::kBands;
using Designs = std::array<RBJ::Coefficients, kBands>;

struct BandsCase
{
  std::string name;
  int rate;
  std::vector<double> weights;   // one per channel, unlike each other, so that a lost one shows
  std::vector<int> blocks;       // frames of each block in turn
  std::size_t firstMeteredAlone; // blocks at the start in which only the first band is metered
};

// Six different filters across the rate's band.
Designs designsAt(int rate)
{
  const auto at = [rate](int sixtyFourths) { return rate * sixtyFourths / 64; };
  return {RBJ::LowPass::design({rate, at(1), 0.7, 0.0}),
          RBJ::BandPass::design({rate, at(2), 0.5, 0.0}),
          RBJ::BandPass::design({rate, at(5), 0.5, 0.0}),
          RBJ::PeakingEQ::design({rate, at(9), 0.8, 6.0}),
          RBJ::BandPass::design({rate, at(15), 0.5, 0.0}),
          RBJ::HighPass::design({rate, at(22), 0.7, 0.0})};
}

// Channels of different levels.
reading_signals::Channels noiseOf(std::size_t channels, std::size_t frames)
{
  reading_signals::Channels audio(channels, std::vector<double>(frames));
  for (std::size_t c = 0; c < channels; ++c)
  {
    reading_signals::Noise noise(c + 3);
    for (double& sample : audio[c])
      sample = (1.0 - 0.1 * static_cast<double>(c)) * noise.next();
  }
  return audio;
}

// One band as the analysis measured it before the bands ran side by side.
class BandAlone
{
public:
  BandAlone(const RBJ::Coefficients& design, std::vector<double> weights, int rate)
      : mWeights(std::move(weights)), mMeter(static_cast<int>(mWeights.size()), rate)
  {
    for (RBJ::BiquadFilter& filter : mFilters)
      filter.setCoefficients(design);
  }

  // Filters the block and, if metered, adds its frames' energies to the meter.
  void take(const reading_signals::Channels& audio, std::size_t start, int frames, bool metered)
  {
    const auto count = static_cast<std::size_t>(frames);
    std::vector<std::vector<double>> filtered(std::min<std::size_t>(2, audio.size()));
    for (std::size_t c = 0; c < filtered.size(); ++c)
    {
      filtered[c].assign(audio[c].begin() + static_cast<std::ptrdiff_t>(start),
                         audio[c].begin() + static_cast<std::ptrdiff_t>(start + count));
      mFilters[c].process(filtered[c].data(), frames);
    }
    std::vector<double> energies(count);
    for (std::size_t i = 0; i < count; ++i)
    {
      double energy = mWeights[0] * (filtered[0][i] * filtered[0][i]);
      if (filtered.size() == 2)
        energy += mWeights[1] * (filtered[1][i] * filtered[1][i]);
      for (std::size_t c = 2; c < audio.size(); ++c)
        energy += mWeights[c] * (audio[c][start + i] * audio[c][start + i]);
      energies[i] = energy;
    }
    if (metered)
      mMeter.addEnergies(energies.data(), count);
  }

  const IntegratedLoudness& meter() const { return mMeter; }

private:
  std::vector<double> mWeights;
  std::array<RBJ::BiquadFilter, 2> mFilters;
  IntegratedLoudness mMeter;
};

class SideBySide : public testing::TestWithParam<BandsCase>
{
};

// After every block each band's open 100 ms step must hold, bit for bit, the sum of the band
// alone, with as many frames; in the end the readings must be the same.
TEST_P(SideBySide, SumLikeEachBandAloneBitForBit)
{
  const BandsCase& c = GetParam();
  const std::size_t channels = c.weights.size();
  std::size_t frames = 0;
  for (const int block : c.blocks)
    frames += static_cast<std::size_t>(block);
  const reading_signals::Channels audio = noiseOf(channels, frames);
  const Designs designs = designsAt(c.rate);

  std::vector<BandAlone> alone;
  for (const RBJ::Coefficients& design : designs)
    alone.emplace_back(design, c.weights, c.rate);
  SideBySideBands bands(designs, c.weights);
  std::vector<IntegratedLoudness> meters(kBands,
                                         IntegratedLoudness(static_cast<int>(channels), c.rate));

  std::size_t start = 0;
  for (std::size_t block = 0; block < c.blocks.size(); ++block)
  {
    const int length = c.blocks[block];
    const std::size_t metered = block < c.firstMeteredAlone ? 1 : kBands;
    for (std::size_t b = 0; b < kBands; ++b)
      alone[b].take(audio, start, length, b < metered);
    std::vector<const double*> pointers;
    for (const auto& channel : audio)
      pointers.push_back(channel.data() + start);
    bands.measure(pointers.data(), static_cast<std::size_t>(length),
                  std::span(meters).first(metered));
    start += static_cast<std::size_t>(length);
    for (std::size_t b = 0; b < kBands; ++b)
    {
      const std::string where = "band " + std::to_string(b) + " after block " +
                                std::to_string(block) + " (frame " + std::to_string(start) + ")";
      ASSERT_EQ(meters[b].framesLeftInStep(), alone[b].meter().framesLeftInStep()) << where;
      ASSERT_EQ(meters[b].stepEnergy(), alone[b].meter().stepEnergy()) << where;
    }
  }
  for (std::size_t b = 0; b < kBands; ++b)
    EXPECT_EQ(meters[b].lufs(), alone[b].meter().lufs()) << "band " << b;
}

// Blocks shorter and longer than a step (4410 frames at 44.1 kHz, 4800 at 48 kHz, 800 at 8 kHz),
// ending just before, on and after the steps' ends.
INSTANTIATE_TEST_SUITE_P(
    Table, SideBySide,
    testing::Values(
        BandsCase{"Mono", 44100, {0.9}, {4096, 4096, 4096, 300, 4096, 4096, 4096, 4096}, 0},
        BandsCase{"Stereo", 48000, {0.9, 1.2}, {4096, 4096, 4096, 4096, 4096, 4096, 4096}, 0},
        BandsCase{"StereoOnStepEnds", 48000, {0.9, 1.2}, {4800, 4799, 1, 4801, 4799, 9600}, 0},
        BandsCase{
            "StereoSingleFrames", 44100, {1.1, 0.8}, {4409, 1, 1, 4408, 1, 2, 4410, 4096, 4096}, 0},
        BandsCase{"StereoFirstBandMeteredAlone",
                  48000,
                  {0.9, 1.2},
                  {4096, 2000, 4096, 4096, 4096, 4096, 4096, 4096, 4096},
                  2},
        BandsCase{"StereoManyStepsABlock", 8000, {0.9, 1.2}, {4096, 333, 4096, 4096, 1600}, 1},
        BandsCase{"Three", 44100, {0.9, 1.2, 0.7}, {4096, 4096, 4096, 4096, 4096, 4096}, 0},
        BandsCase{"Six",
                  96000,
                  {0.9, 1.2, 0.7, 0.0, 1.41, 1.3},
                  {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096},
                  1}),
    [](const testing::TestParamInfo<BandsCase>& info) { return info.param.name; });
} // namespace
