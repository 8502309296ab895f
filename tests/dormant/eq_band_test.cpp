#include "dormant/eq_band.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Two channels of noise, processed in place.
struct StereoBlock
{
  explicit StereoBlock(int frames, std::uint32_t seed = 3) : left(frames), right(frames)
  {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> sample(-0.5, 0.5);
    for (int i = 0; i < frames; ++i)
    {
      left[static_cast<std::size_t>(i)] = sample(random);
      right[static_cast<std::size_t>(i)] = sample(random);
    }
  }
  double** channels()
  {
    pointers[0] = left.data();
    pointers[1] = right.data();
    return pointers;
  }
  int frames() const { return static_cast<int>(left.size()); }

  std::vector<double> left;
  std::vector<double> right;
  double* pointers[2] = {};
};

double AppliedParam(const eqBand& band, int type, int paramId, bool alternate = false)
{
  const Dsp::Filter& filter = *band.getFilter(type, 0, alternate);
  return filter.getParam(filter.findParamId(paramId));
}

double DB(double linear)
{
  return 20.0 * std::log10(linear);
}

} // namespace

TEST(EqBand, InactiveOrBypassedLeavesAudioButAppliesUpdates)
{
  struct Case
  {
    const char* name;
    bool active;
    bool bypass;
  };
  for (const Case& c : {Case{"new band", false, false}, Case{"bypassed", true, true}})
  {
    SCOPED_TRACE(c.name);
    eqBand band;
    band.setActive(c.active);
    band.setBypass(c.bypass);
    band.setType(0);
    band.setFrequency(3000);
    StereoBlock block(256);
    const StereoBlock original = block;
    band.process(block.channels(), block.frames());
    EXPECT_EQ(block.left, original.left);
    EXPECT_EQ(block.right, original.right);
    EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency), 3000.0);
  }
}

TEST(EqBand, TiltTurnsTheSpectrumAroundSevenHundredHertz)
{
  for (double gain : {6.0, -6.0})
  {
    eqBand band;
    band.setSampleRate(48000);
    band.setActive(true);
    band.setType(eqBand::kTiltType);
    band.setGain(gain);
    EXPECT_NEAR(DB(band.getMagnitude(20.0)), -gain, 0.3);
    EXPECT_NEAR(DB(band.getMagnitude(20000.0)), gain, 0.3);
    EXPECT_EQ(AppliedParam(band, eqBand::kTiltType, Dsp::idGain), 2.0 * gain);
  }
}

TEST(EqBand, FrequencyIsClampedToTheAudibleBandBelowNyquist)
{
  struct Case
  {
    int rate;
    int frequency;
    double applied;
  };
  for (const Case& c :
       {Case{48000, 10, 20.0}, Case{48000, 30000, 20000.0}, Case{32000, 30000, 15999.0}})
  {
    eqBand band;
    band.setSampleRate(c.rate);
    band.setType(0);
    band.setFrequency(c.frequency);
    StereoBlock block(8);
    band.process(block.channels(), block.frames());
    EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency), c.applied) << c.rate << " " << c.frequency;
  }
}

TEST(EqBand, GettersSayWhenTheTypeHasNoSuchSetting)
{
  eqBand band;
  band.setGain(3.0);
  band.setQ(2.0);
  struct Case
  {
    int type;
    double gain;
    double q;
  };
  for (const Case& c : {Case{0, -999.0, 2.0}, Case{1, -999.0, -999.0}, Case{4, 3.0, 2.0},
                        Case{5, 3.0, 2.0}, Case{6, 3.0, 2.0}, Case{13, -999.0, 2.0}})
  {
    band.setType(c.type);
    EXPECT_EQ(band.getGain(), c.gain) << c.type;
    EXPECT_EQ(band.getQ(), c.q) << c.type;
  }
}

TEST(EqBand, ButterworthOrderFollowsTheRoundedQ)
{
  for (const auto& [q, order] :
       {std::pair{3.6, 4.0}, std::pair{0.1, 1.0}, std::pair{2.5, 3.0}, std::pair{20.0, 8.0}})
  {
    eqBand band;
    band.setType(1);
    band.setQ(q);
    StereoBlock block(8);
    band.process(block.channels(), block.frames());
    EXPECT_EQ(AppliedParam(band, 1, Dsp::idOrder), order) << q;
    EXPECT_EQ(AppliedParam(band, 1, Dsp::idOrder, true), order) << q;
  }
}

TEST(EqBand, StereoModes)
{
  struct Case
  {
    int mode;
    bool alternate;
  };
  for (const Case& c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}})
  {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " alternate " << c.alternate);
    eqBand band;
    band.setActive(true);
    band.setType(0);
    band.setFrequency(500);
    band.setStereoMode(c.mode);
    band.setAlternateBank(c.alternate);
    StereoBlock block(512);
    const StereoBlock in = block;
    band.process(block.channels(), block.frames());
    for (std::size_t i = 0; i < in.left.size(); ++i)
    {
      if (c.alternate)
      {
        ASSERT_EQ(block.left[i], block.right[i]); // the filtered mid or side on both
      }
      else if (c.mode == 1)
      {
        ASSERT_NEAR(block.left[i] - block.right[i], in.left[i] - in.right[i], 1e-12);
      }
      else
      {
        ASSERT_NEAR(block.left[i] + block.right[i], in.left[i] + in.right[i], 1e-12);
      }
    }
    EXPECT_NE(block.left, in.left);
  }
}

TEST(EqBand, SaturationFollowsTheTanhCurve)
{
  struct Case
  {
    double drive;
    double expected; // for an input of 1.0
  };
  for (const Case& c : {Case{1.0, std::tanh(0.125893) * 7.94325339772664},
                        Case{4.0, std::tanh(4 * 0.125893) * 7.94325339772664 / 4}, Case{0.0, 1.0}})
  {
    eqBand band;
    band.setActive(true);
    band.setType(4); // a band shelf at 0 dB passes the samples as they are
    band.setGain(0.0);
    band.setSaturation(true);
    band.setSaturationDrive(c.drive);
    std::vector<double> left(16, 1.0);
    std::vector<double> right(16, 1.0);
    double* channels[] = {left.data(), right.data()};
    band.process(channels, 16);
    EXPECT_NEAR(left.back(), c.expected, 1e-9) << c.drive;
    EXPECT_NEAR(right.back(), c.expected, 1e-9) << c.drive;
  }
}

TEST(EqBand, OutOfRangeSettingsAreIgnoredOrClamped)
{
  eqBand band;
  band.setType(6);
  band.setType(15);
  band.setType(-1);
  EXPECT_EQ(band.getType(), 6);

  for (int rate : {0, -5})
  {
    band.setSampleRate(rate);
    EXPECT_EQ(AppliedParam(band, 6, Dsp::idSampleRate), 44100.0) << rate;
  }

  // Order: clamped, stored and applied by the next block, not by the setter.
  band.setType(7);
  band.setOrder(20);
  EXPECT_EQ(band.getOrder(), 8);
  EXPECT_EQ(AppliedParam(band, 7, Dsp::idOrder), 2.0);
  band.setOrder(0);
  EXPECT_EQ(band.getOrder(), 1);

  // A channel count outside 1..2 keeps the last one: both channels still filtered.
  band.setActive(true);
  band.setType(0);
  band.setChannelCount(3);
  band.setChannelCount(0);
  StereoBlock block(64);
  const StereoBlock in = block;
  band.process(block.channels(), block.frames());
  EXPECT_NE(block.left, in.left);
  EXPECT_NE(block.right, in.right);
}

TEST(EqBand, AlternateBankIsAppliedByTheNextBlock)
{
  eqBand band;
  band.setSampleRate(48000);
  band.setActive(true);
  band.setType(0);
  band.setFrequency(2000);
  StereoBlock block(32);
  band.process(block.channels(), block.frames());
  band.setFrequency(4000);
  band.setAlternateBank(true);
  EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency, true), 8.0); // as built
  band.process(block.channels(), block.frames());
  EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency, true), 4000.0);
}

TEST(EqBand, TiltAlternateMagnitudeIsTheUnscaledListenFilter)
{
  for (double gain : {-3.0, 3.0})
  {
    eqBand band;
    band.setSampleRate(48000);
    band.setActive(true);
    band.setType(eqBand::kTiltType);
    band.setGain(gain);
    band.setQ(5.0);
    band.setAlternateBank(true);
    const double magnitude = band.getMagnitude(3000.0);
    const Dsp::Filter& listen = *band.getTiltListenFilter(0, gain > 0.0);
    EXPECT_DOUBLE_EQ(magnitude, std::abs(listen.response(3000.0 / 48000.0))) << gain;
    EXPECT_EQ(band.getFilter(eqBand::kTiltType, 0, true), nullptr);
  }
}

TEST(EqBand, SameSeedSameOutput)
{
  auto run = [](std::uint32_t seed)
  {
    eqBand band(seed);
    band.setSampleRate(48000);
    band.setActive(true);
    band.setType(4);
    band.setGain(6.0);
    band.setQ(2.0);
    band.setModulation(true);
    StereoBlock block(4096);
    for (int offset = 0; offset + 128 <= block.frames(); offset += 128)
    {
      double* channels[] = {block.left.data() + offset, block.right.data() + offset};
      band.process(channels, 128);
    }
    return block.left;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(EqBand, SettersMayRaceProcessing)
{
  eqBand band;
  band.setSampleRate(48000);
  band.setActive(true);
  band.setModulation(true);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio(
      [&]
      {
        StereoBlock block(128);
        while (!stop)
        {
          band.process(block.channels(), block.frames());
          ++blocks;
        }
      });
  for (int i = 0; i < 2000 || blocks < 50; ++i)
  {
    band.setType(i % eqBand::kNumTypes);
    band.setFrequency(100 + i % 5000);
    band.setQ(0.5 + (i % 7));
    band.setGain((i % 13) - 6.0);
    band.setOrder(1 + i % 8);
    band.setAlternateBank(i % 3 == 0);
    band.setStereoMode(i % 3);
    band.setSaturation(i % 2 == 0);
    band.setBypass(i % 17 == 0);
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_GE(blocks, 50);
}
