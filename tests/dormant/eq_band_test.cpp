/*
 * Drives eqBand through stereo blocks that it processes in place. It checks how the band clamps
 * and stores settings, which filter designs each type and bank holds, its magnitude queries,
 * modulation and gliding, and its behaviour under a concurrent audio thread. The helpers
 * StereoBlock, Tone, MeasuredGain and Apply build inputs and measure steady gains, which are
 * compared with the analog prototypes. Throughout, a setting reaches the filters only when a later
 * process call applies it, so most checks process a block before reading parameters back through
 * getFilter. AudioThread runs process on a second thread and can park it between blocks, so the
 * filters can be inspected while no block is in flight.
 */
#include "dormant/eq_band.h"
#include "tests/platform/dsp/analog_prototypes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Two channels of noise, processed in place.
struct StereoBlock
{
  // The fixed default seed makes the noise the same on every run, so a copy compared with
  // EXPECT_EQ is reproducible. Left and right take alternate draws from one generator, so the two
  // channels differ.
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
  // The pointers are rebuilt on every call because a copied StereoBlock also copies this array,
  // which would still point into the source block's vectors.
  double** channels()
  {
    pointers[0] = left.data();
    pointers[1] = right.data();
    return pointers;
  }
  int frames() const { return static_cast<int>(left.size()); }

  std::vector<double> left;
  std::vector<double> right;
  // Filled only by channels(); it holds null pointers until that has been called.
  double* pointers[2] = {};
};

// Reads a parameter from the filter that channel 0 of the given type and bank holds right now;
// findParamId maps the Dsp id to that filter's index. The filter pointer is dereferenced, so it
// must not be null, which rules out the tilt's alternate bank.
double AppliedParam(const eqBand& band, int type, int paramId, bool alternate = false)
{
  const Dsp::Filter& filter = *band.getFilter(type, 0, alternate);
  return filter.getParam(filter.findParamId(paramId));
}

// A zero magnitude gives minus infinity.
double DB(double linear)
{
  return 20.0 * std::log10(linear);
}

} // namespace

// A new, inactive band and a bypassed active band must both leave the samples bit for bit, while
// process still applies the stored frequency to the filter.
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
    // The frequency reaches the bank A filter even though no sample was filtered.
    EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency), 3000.0);
  }
}

// A tilt of plus or minus 6 dB must give about the opposite gain at 20 Hz and the set gain at 20
// kHz, and its filter must carry twice the set gain.
TEST(EqBand, TiltTurnsTheSpectrumAroundSevenHundredHertz)
{
  for (double gain : {6.0, -6.0})
  {
    eqBand band;
    band.setSampleRate(48000);
    band.setActive(true);
    band.setType(eqBand::kTiltType);
    band.setGain(gain);
    // The tolerance is 0.3 dB; no block is processed before these checks.
    EXPECT_NEAR(DB(band.getMagnitude(20.0)), -gain, 0.3);
    EXPECT_NEAR(DB(band.getMagnitude(20000.0)), gain, 0.3);
    EXPECT_EQ(AppliedParam(band, eqBand::kTiltType, Dsp::idGain), 2.0 * gain);
  }
}

// Expected clamps: 10 Hz becomes 20 Hz, 30 kHz becomes 20 kHz at 48 kHz, and at 32 kHz it becomes
// 15999 Hz, one below the 16000 Hz Nyquist frequency.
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
    // A block is needed for the stored frequency to be applied.
    band.process(block.channels(), block.frames());
    EXPECT_EQ(AppliedParam(band, 0, Dsp::idFrequency), c.applied) << c.rate << " " << c.frequency;
  }
}

// A getter must return -999 where the current type has no such setting. Type 0 has a Q but no
// gain, type 1 has neither, types 4, 5 and 6 have both, and type 13 has only a Q. The stored
// values survive each setType.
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

// The order must be the Q rounded and kept within 1 to 8 (3.6 gives 4, 2.5 gives 3, 0.1 gives 1,
// 20 gives 8), and it must be the same in both banks.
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

// Mode 1 must keep left minus right unchanged and mode 2 must keep left plus right unchanged, so
// each mode filters only one of the sum or the difference. With the alternate bank, both outputs
// must be identical.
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
        // Exact equality: both outputs must be written from the same value.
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
    // Without this, a band that passed the audio unchanged would meet the invariants above
    // trivially.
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
  // The drive scales the input before the tanh, and the result of drive 4 is divided by the drive.
  // Drive 0 must pass the input unchanged.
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
    // The last sample is checked, so the band shelf has settled by then.
    EXPECT_NEAR(left.back(), c.expected, 1e-9) << c.drive;
    EXPECT_NEAR(right.back(), c.expected, 1e-9) << c.drive;
  }
}

// Types 15 and -1 must be ignored, keeping type 6. A sample rate of zero or below must leave the
// filter at 44100.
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
  // No block has run since setOrder, so the filter still reports order 2 while the getter already
  // reports the clamped 8.
  EXPECT_EQ(AppliedParam(band, 7, Dsp::idOrder), 2.0);
  band.setOrder(0);
  EXPECT_EQ(band.getOrder(), 1);

  // A channel count outside 1..2 keeps the last one: both channels still filtered.
  band.setActive(true);
  band.setType(0);
  // Counts of 3 and 0 are rejected, so the band keeps two channels.
  band.setChannelCount(3);
  band.setChannelCount(0);
  StereoBlock block(64);
  const StereoBlock in = block;
  band.process(block.channels(), block.frames());
  EXPECT_NE(block.left, in.left);
  EXPECT_NE(block.right, in.right);
}

// The first block runs on bank A only, so the bank B filter has never been updated. Choosing bank
// B does not update it either until the next block.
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

// With the alternate bank, the tilt's magnitude must be that of its listen filter: the high-pass
// for a positive gain, and the low-pass for a negative or zero gain. The tilt has no alternate
// bank filter of its own.
TEST(EqBand, TiltAlternateMagnitudeIsTheUnscaledListenFilter)
{
  // The high-pass listens to a raised top, the low-pass to a lowered one and to a flat tilt.
  for (double gain : {-3.0, 0.0, 3.0})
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
    // response takes the frequency as a fraction of the sample rate.
    EXPECT_DOUBLE_EQ(magnitude, std::abs(listen.response(3000.0 / 48000.0))) << gain;
    EXPECT_EQ(band.getFilter(eqBand::kTiltType, 0, true), nullptr);
  }
}

// The seed alone must determine the modulated output. Over 32 blocks of 128 frames, equal seeds
// must give equal output and different seeds must give different output.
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
    // The condition processes whole blocks only; 4096 frames give exactly 32 of them.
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

// The main thread calls every setter while the audio thread processes. The only explicit check is
// that processing went on, at least 50 blocks.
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
  // The || keeps the setters going past 2000 calls until at least 50 blocks have been processed,
  // so the two threads overlap.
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

namespace
{

constexpr int kTestRate = 48000;

// A unit sine at hz, `frames` long, on two channels.
struct Tone
{
  // w is the phase step per frame in radians. The right channel is a copy, so both channels carry
  // the same tone.
  Tone(double hz, int frames) : w(2.0 * std::numbers::pi * hz / kTestRate), left(frames)
  {
    for (int i = 0; i < frames; ++i)
      left[static_cast<std::size_t>(i)] = std::sin(w * i);
    right = left;
  }
  // Runs frames [from, to) through the band in blocks of `block`.
  void process(eqBand& band, int from, int to, int block)
  {
    // std::min shortens the last block, so the range need not be a multiple of the block size.
    for (int offset = from; offset < to; offset += block)
    {
      double* channels[] = {left.data() + offset, right.data() + offset};
      band.process(channels, std::min(block, to - offset));
    }
  }
  // The tone's amplitude in frames [from, to) of the left channel, a whole number of periods.
  double amplitude(int from, int to) const
  {
    // Correlates the tone with a sine and a cosine at w, which is a single DFT bin. Over whole
    // periods the cross terms cancel, so 2 / N times the hypot is the amplitude whatever the
    // phase; an unchanged unit sine gives N / 2 and 0, so 1.
    double sine = 0.0;
    double cosine = 0.0;
    for (int i = from; i < to; ++i)
    {
      sine += left[static_cast<std::size_t>(i)] * std::sin(w * i);
      cosine += left[static_cast<std::size_t>(i)] * std::cos(w * i);
    }
    return 2.0 / (to - from) * std::hypot(sine, cosine);
  }

  double w;
  std::vector<double> left;
  std::vector<double> right;
};

// The steady gain of a tone at hz (a whole number) through the band: the tone runs half a
// second to settle, then its amplitude is taken over one second, whole periods.
double MeasuredGain(eqBand& band, double hz)
{
  // That is 24000 frames to settle and 72000 in all. At a whole number of hertz, one second holds
  // whole periods.
  constexpr int settle = kTestRate / 2;
  constexpr int total = settle + kTestRate;
  Tone tone(hz, total);
  // 72000 is not a multiple of 512, so the last block is shorter.
  tone.process(band, 0, total, 512);
  return tone.amplitude(settle, total);
}

// A band at the test rate, active, with the settings a case gives.
struct BandSettings
{
  int type = 0;
  int frequency = 1000;
  double q = 0.707;
  double gain = 0.0;
  bool alternate = false;
};

// The sample rate is set first and the bank last. Nothing is processed, so the settings wait for
// the caller's first block.
void Apply(eqBand& band, const BandSettings& s)
{
  band.setSampleRate(kTestRate);
  band.setActive(true);
  band.setType(s.type);
  band.setFrequency(s.frequency);
  band.setQ(s.q);
  band.setGain(s.gain);
  band.setAlternateBank(s.alternate);
}

// The cookbook's bandwidth in octaves for a Q.
double OctavesFromQ(double q)
{
  // Worked example: for Q = 1, x = 0.5 and sqrt(x) is about 0.707, so log2(2.207) gives about 1.14
  // octaves.
  const double x = 0.5 / (q * q);
  return std::log2(1.0 + x + std::sqrt(x));
}

bool AllFinite(const std::vector<double>& samples)
{
  // An empty vector counts as finite.
  return std::ranges::all_of(samples, [](double x) { return std::isfinite(x); });
}

} // namespace

// Frequencies of 1 Hz and 1 MHz hit the lower and upper clamps at every rate, type, Q and bank,
// with a 12 dB gain. Failures are collected, not asserted one by one, so a single message gives
// their count and the first one.
TEST(EqBand, EveryTypeStaysFiniteAtBothFrequencyClampsAndAnyRate)
{
  std::vector<std::string> failures;
  for (int rate : {22050, 32000, 40000, 44100, 48000, 96000, 192000})
    for (int type = 0; type < eqBand::kNumTypes; ++type)
      for (int frequency : {1, 1000000}) // the lowest and the highest clamp
        for (double q : {0.1, 0.707, 2.0, 8.0})
          for (bool alternate : {false, true})
          {
            eqBand band;
            band.setSampleRate(rate);
            band.setActive(true);
            band.setType(type);
            band.setFrequency(frequency);
            band.setQ(q);
            band.setGain(12.0);
            band.setAlternateBank(alternate);
            StereoBlock block(256);
            band.process(block.channels(), block.frames());
            bool finite = AllFinite(block.left) && AllFinite(block.right);
            // The magnitude is also checked at 1 Hz, 1 kHz and the Nyquist frequency.
            for (double hz : {1.0, 1000.0, rate * 0.5})
              finite = finite && std::isfinite(band.getMagnitude(hz));
            if (!finite)
              failures.push_back(std::to_string(rate) + " Hz rate, type " + std::to_string(type) +
                                 ", " + std::to_string(frequency) + " Hz, Q " + std::to_string(q) +
                                 (alternate ? ", alternate" : ""));
          }
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases, the first "
                                << (failures.empty() ? "" : failures.front());
}

TEST(EqBand, ResetClearsEveryFilterTheBandOwns)
{
  // Bank A and bank B filters of two types and a tilt listen filter, each left ringing.
  const BandSettings uses[] = {{.type = 0},
                               {.type = 0, .alternate = true},
                               {.type = 5},
                               {.type = eqBand::kTiltType, .alternate = true}};
  // Noise is processed through each setting in turn, so every one of these filters holds state.
  eqBand band;
  for (const BandSettings& use : uses)
  {
    Apply(band, use);
    StereoBlock noise(256);
    band.process(noise.channels(), noise.frames());
  }
  // After the reset, silence in must give exact zeros out; any filter still holding state would
  // ring into the output.
  band.reset();
  for (const BandSettings& use : uses)
  {
    // Only the type and bank change here; every other setting stays as the last Apply left it.
    band.setType(use.type);
    band.setAlternateBank(use.alternate);
    std::vector<double> left(64, 0.0);
    std::vector<double> right(64, 0.0);
    double* channels[] = {left.data(), right.data()};
    band.process(channels, 64);
    EXPECT_EQ(left, std::vector<double>(64, 0.0)) << use.type << " " << use.alternate;
    EXPECT_EQ(right, std::vector<double>(64, 0.0)) << use.type << " " << use.alternate;
  }
}

// Expected bandwidth: max(min(17000, 1.9 times min(h - f - 1, f - 1)), 1), taken per channel from
// that channel's frequency f. For f = 17000 and h = 24000, that is 1.9 times 6999, or 13298.1 Hz.
TEST(EqBand, EachChannelsBandwidthInHzFollowsItsOwnFrequency)
{
  // Modulation moves the two channels apart; a Q change then sets each channel's bandwidth in
  // Hz from its own frequency. At 17 kHz the distance to Nyquist limits it.
  eqBand band(7);
  Apply(band, {.type = 5, .frequency = 17000, .q = 2.0, .gain = 6.0});
  band.setModulation(true);
  StereoBlock block(512);
  // Modulation moves the frequencies only when a block runs.
  band.process(block.channels(), block.frames());
  band.setModulation(false);
  band.setQ(3.0);
  band.process(block.channels(), block.frames());
  const double h = kTestRate * 0.5;
  double frequencies[2] = {};
  for (int c = 0; c < 2; ++c)
  {
    const Dsp::Filter& a = *band.getFilter(5, c, false);
    const double f = a.getParam(a.findParamId(Dsp::idFrequency));
    frequencies[c] = f;
    const double expected = std::max(std::min(17000.0, 1.9 * std::min(h - f - 1, f - 1)), 1.0);
    EXPECT_DOUBLE_EQ(a.getParam(a.findParamId(Dsp::idBandwidthHz)), expected) << c;
    const Dsp::Filter& b = *band.getFilter(5, c, true);
    EXPECT_DOUBLE_EQ(b.getParam(b.findParamId(Dsp::idBandwidthHz)), expected) << c;
  }
  // This checks that the channels really moved apart; otherwise one shared bandwidth would pass
  // too.
  EXPECT_GT(std::fabs(frequencies[0] - frequencies[1]), 10.0);
}

TEST(EqBand, DesignsOfEachTypeAndBank)
{
  using namespace Dsp;
  struct Design
  {
    Kind kind;
    bool butterworth; // has an order
  };
  struct Row
  {
    int type;
    Design main;
    Design alternate;
  };
  const Row table[] = {
      {0, {kindLowPass, false}, {kindHighPass, false}},
      {1, {kindLowPass, true}, {kindHighPass, true}},
      {2, {kindHighPass, false}, {kindLowPass, false}},
      {3, {kindHighPass, true}, {kindLowPass, true}},
      {4, {kindBandShelf, false}, {kindBandPass, false}},
      {5, {kindBandShelf, true}, {kindBandPass, true}},
      {6, {kindLowShelf, false}, {kindLowPass, false}},
      {7, {kindLowShelf, true}, {kindLowPass, true}},
      {8, {kindHighShelf, false}, {kindHighPass, false}},
      {9, {kindHighShelf, true}, {kindHighPass, true}},
      {10, {kindBandPass, false}, {kindBandStop, false}},
      {11, {kindBandPass, true}, {kindBandPass, true}},
      {12, {kindBandStop, false}, {kindBandPass, false}},
      {13, {kindOther, false}, {kindOther, false}},
  };
  // A default band with nothing processed: each design must be in place from construction.
  eqBand band;
  auto expectDesign = [](const Filter* filter, Design design, const std::string& where)
  {
    ASSERT_NE(filter, nullptr) << where;
    EXPECT_EQ(filter->getKind(), design.kind) << where;
    // An order parameter marks a Butterworth design.
    EXPECT_EQ(filter->findParamId(idOrder) >= 0, design.butterworth) << where;
  };
  for (const Row& row : table)
    for (int c = 0; c < 2; ++c)
    {
      const std::string where =
          "type " + std::to_string(row.type) + " channel " + std::to_string(c);
      expectDesign(band.getFilter(row.type, c, false), row.main, where + " main");
      expectDesign(band.getFilter(row.type, c, true), row.alternate, where + " alternate");
    }
  for (int c = 0; c < 2; ++c)
  {
    expectDesign(band.getFilter(eqBand::kTiltType, c, false), {kindHighShelf, false}, "tilt");
    expectDesign(band.getTiltListenFilter(c, true), {kindHighPass, false}, "listen high");
    expectDesign(band.getTiltListenFilter(c, false), {kindLowPass, false}, "listen low");
  }
}

// Each case sets the expected Q from an octave width. A band-pass uses three times the set Q; a
// band-stop and a band shelf use the set Q. The last two cases cap the shelf's width at the edges.
TEST(EqBand, QSetsTheBandwidthInOctaves)
{
  using analog::S;
  struct Case
  {
    const char* name;
    BandSettings settings;
    double centre;  // Hz, as applied
    double octaves; // the bandwidth the rules give
    double probe;   // Hz
    std::function<analog::Complex(analog::Complex, double)> prototype; // of s and the Q
  };
  // All band shelf cases use the shelf amplitude for 6 dB.
  const double A = analog::ShelfA(6.0);
  auto bandPass = [](analog::Complex s, double q) { return analog::BandPass(s, q); };
  auto bandStop = [](analog::Complex s, double q) { return analog::BandStop(s, q); };
  auto bandShelf = [A](analog::Complex s, double q) { return analog::BandShelf(s, A, q); };
  // In the 15 kHz case, half of the width is log2(4/3) octaves, which puts the upper edge at 15000
  // times 4/3, or 20000 Hz.
  const Case cases[] = {
      {"band-pass from 3 x Q", {.type = 10, .q = 2.0}, 1000, OctavesFromQ(6.0), 1100, bandPass},
      {"its band-stop from Q",
       {.type = 10, .q = 2.0, .alternate = true},
       1000,
       OctavesFromQ(2.0),
       1100,
       bandStop},
      {"band-stop from Q", {.type = 12, .q = 0.5}, 1000, OctavesFromQ(0.5), 1500, bandStop},
      {"its band-pass from 3 x Q",
       {.type = 12, .q = 0.5, .alternate = true},
       1000,
       OctavesFromQ(1.5),
       1500,
       bandPass},
      {"band shelf from Q",
       {.type = 4, .q = 1.0, .gain = 6.0},
       1000,
       OctavesFromQ(1.0),
       1400,
       bandShelf},
      {"its band-pass from 3 x Q",
       {.type = 4, .q = 1.0, .gain = 6.0, .alternate = true},
       1000,
       OctavesFromQ(3.0),
       1400,
       bandPass},
      {"band shelf kept below 20 kHz",
       {.type = 4, .frequency = 15000, .q = 0.1, .gain = 6.0},
       15000,
       2.0 * std::log2(20000.0 / 15000.0),
       12000,
       bandShelf},
      {"band shelf kept above 1 Hz",
       {.type = 4, .frequency = 5, .q = 0.1, .gain = 6.0},
       20,
       2.0 * std::log2(5.0),
       200,
       bandShelf},
  };
  for (const Case& c : cases)
  {
    eqBand band;
    Apply(band, c.settings);
    // Turns the expected width in octaves into the prototype's Q at the applied centre and the
    // test rate.
    const double q = analog::QFromOctaves(c.octaves, c.centre, kTestRate);
    const double expected = std::abs(c.prototype(S(c.probe, c.centre, kTestRate), q));
    // The tolerance is relative, one part in a million of the expected gain.
    EXPECT_NEAR(MeasuredGain(band, c.probe), expected, 1e-6 * expected) << c.name;
  }
}

// Worked example: main is 1.9 times min(16999, 6999, 15999, 7999), or 13298.1 Hz. Alternate is
// min(1.9 times min(999, 22999), 13298.1), or 1898.1 Hz.
TEST(EqBand, ButterworthBandwidthInHzKeepsTheBandBelowNyquist)
{
  // Type 11 at 17 kHz, then 16 kHz: the bandwidth is 1.9 times the smallest distance of the
  // filter's old and new frequency to 0 Hz and to Nyquist (each less 1 Hz), at most the
  // frequency. The alternate filter, switched on with the move, also keeps its own old
  // frequency (still the design's 1000 Hz) in view.
  struct Case
  {
    bool alternate;
    double bandwidth;
    double probe;
  };
  const double h = kTestRate * 0.5;
  const double main = 1.9 * std::min({17000.0 - 1, h - 17000 - 1, 16000.0 - 1, h - 16000 - 1});
  const double alternate = std::min(1.9 * std::min({1000.0 - 1, h - 1000 - 1}), main);
  for (const Case& c : {Case{false, main, 9000}, Case{true, alternate, 15100}})
  {
    eqBand band;
    Apply(band, {.type = 11, .frequency = 17000, .q = 2.0}); // order 2
    StereoBlock block(64);
    // This block applies 17 kHz, which becomes the main filter's old frequency.
    band.process(block.channels(), block.frames());
    band.setFrequency(16000);
    // The bank is chosen before the block that applies 16 kHz, so the alternate filter moves from
    // its design frequency.
    band.setAlternateBank(c.alternate);
    const double expected =
        std::sqrt(analog::ButterworthBandPassPower(c.probe, 16000, c.bandwidth, kTestRate, 2));
    EXPECT_NEAR(MeasuredGain(band, c.probe), expected, 1e-6 * expected) << c.alternate;
  }
}

// The applied gain is gainFactor times G times (1 + scale), so each channel's offset is recovered
// from the gain of the silent block. The frequency must be base plus the stored frequency times
// scale. The slope must be multiplied by 1 + scale only for the low shelf; the tilt keeps its 0.7.
TEST(EqBand, ModulationFollowsTheOffsetsAndTheInputLevel)
{
  // The first, silent block reveals each channel's random offset through the gain; the second,
  // two frames of 0.5, adds the level follower's peak, which rises with a time of 1/base ms
  // (so slowly enough to see only at the lowest frequency). The stored frequency scales the
  // frequency's modulation, also for the tilt, whose base is 700 Hz, Q fixed and gain doubled.
  struct Case
  {
    const char* name;
    int type;
    double frequency; // stored
    double base;      // the frequency modulated
    double q;         // set
    double slope;     // applied before modulation
    bool slopeModulated;
    double gainFactor;
  };
  constexpr double G = 6.0;
  const Case cases[] = {
      {"low shelf", 6, 20.0, 20.0, 1.5, 1.5, true, 1.0},
      {"tilt", eqBand::kTiltType, 10000.0, 700.0, 4.0, 0.7, false, 2.0},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.name);
    eqBand band(11);
    Apply(band, {.type = k.type, .frequency = static_cast<int>(k.frequency), .q = k.q, .gain = G});
    band.setModulation(true);
    auto applied = [&](int c, int id)
    {
      const Dsp::Filter& filter = *band.getFilter(k.type, c, false);
      return filter.getParam(filter.findParamId(id));
    };
    std::vector<double> left(64, 0.0);
    std::vector<double> right(64, 0.0);
    double* channels[] = {left.data(), right.data()};
    band.process(channels, 64);
    double offsets[2] = {};
    for (int c = 0; c < 2; ++c)
    {
      // Inverts the gain formula: offset = (gain / gainFactor - G) / (G times 0.01).
      offsets[c] = (applied(c, Dsp::idGain) / k.gainFactor - G) / (G * 0.01);
      EXPECT_GE(offsets[c], 0.0);
      EXPECT_LE(offsets[c], 5.0);
      const double scale = offsets[c] * 0.01;
      EXPECT_NEAR(applied(c, Dsp::idFrequency), k.base + k.frequency * scale, 1e-9) << c;
      EXPECT_NEAR(applied(c, Dsp::idSlope), k.slope * (k.slopeModulated ? 1.0 + scale : 1.0), 1e-12)
          << c;
    }
    // The two channels must draw different offsets.
    EXPECT_NE(offsets[0], offsets[1]);

    std::ranges::fill(left, 0.5);
    std::ranges::fill(right, 0.5);
    band.process(channels, 2);
    // For the low shelf, the time is 0.05 ms, or 2.4 frames, so the peak is 0.5 times (1 - exp(-2
    // / 2.4)), about 0.283. For the tilt's base of 700 Hz, the peak is practically 0.5.
    const double peak = 0.5 * (1.0 - std::exp(-2.0 / (0.001 * (1.0 / k.base) * kTestRate)));
    for (int c = 0; c < 2; ++c)
    {
      const double scale = offsets[c] * 0.01 + peak * 0.03;
      EXPECT_NEAR(applied(c, Dsp::idFrequency), k.base + k.frequency * scale, 1e-9) << c;
      EXPECT_NEAR(applied(c, Dsp::idSlope), k.slope * (k.slopeModulated ? 1.0 + scale : 1.0), 1e-12)
          << c;
      EXPECT_NEAR(applied(c, Dsp::idGain), k.gainFactor * G * (1.0 + scale), 1e-12) << c;
    }
  }
}

// Magnitudes must be taken at the clamped frequency. At the top this is 20 kHz, or 15999 Hz at 32
// kHz; at the bottom, 0.25 Hz is raised to 1 Hz, not to the 20 Hz that setFrequency uses.
TEST(EqBand, MagnitudeIsTakenAtTheClampedFrequency)
{
  struct Case
  {
    int type;
    int rate;
    double asked;
    double clamped;
  };
  for (const Case& c : {Case{0, 48000, 30000.0, 20000.0}, Case{0, 32000, 30000.0, 15999.0},
                        Case{2, 48000, 0.25, 1.0}})
  {
    eqBand band;
    band.setSampleRate(c.rate);
    band.setActive(true);
    band.setType(c.type);
    band.setFrequency(5000);
    const analog::Complex s = analog::S(c.clamped, 5000.0, c.rate);
    const double expected =
        std::abs(c.type == 0 ? analog::LowPass(s, 0.707) : analog::HighPass(s, 0.707));
    EXPECT_NEAR(band.getMagnitude(c.asked), expected, 1e-6 * expected) << c.asked;
  }
}

// Settle is 24000 frames, a window is 480 and the glide is 4800. Each processed block is one
// window long, so the windows line up with the band's blocks.
TEST(EqBand, AChangeGlidesToItsNewValueOverATenthOfASecond)
{
  // A low-pass moved from 1 to 8 kHz, heard at 8 kHz in windows of 10 ms: still short of its
  // new response in the last window of the glide, on it from the first window after.
  eqBand band;
  Apply(band, {.type = 0, .frequency = 1000});
  constexpr int settle = kTestRate / 2;
  constexpr int window = kTestRate / 100;
  constexpr int glide = kTestRate / 10;
  Tone tone(8000.0, settle + glide + window);
  tone.process(band, 0, settle, window);
  band.setFrequency(8000);
  tone.process(band, settle, settle + glide + window, window);
  // Taken after the glide, so it is the new response.
  const double target = band.getMagnitude(8000.0);
  const double lastGliding = tone.amplitude(settle + glide - window, settle + glide);
  const double after = tone.amplitude(settle + glide, settle + glide + window);
  EXPECT_LT(lastGliding, 0.99 * target);
  EXPECT_NEAR(after, target, 1e-6 * target);
}

// The tilt must be a high shelf at 700 Hz: the amplitude comes from twice the gain and the Q from
// a slope of 0.7, whatever Q was set. The whole curve is lowered by the gain. With 6 dB, the top
// is raised 12 dB, less 6, and the bottom lowered 6.
TEST(EqBand, TiltIsAShelfOfSlopeSevenTenthsWhateverTheQ)
{
  for (double gain : {6.0, -4.0})
  {
    eqBand band;
    Apply(band, {.type = eqBand::kTiltType, .q = 4.0, .gain = gain});
    const double A = analog::ShelfA(2.0 * gain);
    const double q = analog::QFromSlope(A, 0.7);
    for (double probe : {300.0, 1000.0, 3000.0})
    {
      const double expected =
          std::abs(analog::HighShelf(analog::S(probe, 700.0, kTestRate), A, q)) *
          std::pow(10.0, -gain / 20.0);
      EXPECT_NEAR(MeasuredGain(band, probe), expected, 1e-6 * expected) << gain << " " << probe;
    }
  }
}

// With the alternate bank, both outputs carry the filtered channel only, so a silent filtered
// channel must give exact zeros on both.
TEST(EqBand, MidSideAlternateCarriesTheFilteredChannel)
{
  // The filtered channel is silent here (pure side in mode 1, pure mid in mode 2): both outputs
  // must be silent too.
  for (int mode : {1, 2})
  {
    eqBand band;
    Apply(band, {.type = 0, .frequency = 500, .alternate = true});
    band.setStereoMode(mode);
    StereoBlock block(512);
    for (std::size_t i = 0; i < block.left.size(); ++i)
      block.right[i] = mode == 1 ? -block.left[i] : block.left[i];
    band.process(block.channels(), block.frames());
    EXPECT_EQ(block.left, std::vector<double>(block.left.size(), 0.0)) << mode;
    EXPECT_EQ(block.right, std::vector<double>(block.right.size(), 0.0)) << mode;
  }
}

namespace
{

// An audio thread that processes identical channels block after block, counting blocks whose two
// outputs differ, and that the test can hold between blocks to look at the filters.
class AudioThread
{
public:
  // The thread starts in the initializer list. mThread is declared last, so the atomics it reads
  // are built before the lambda runs.
  explicit AudioThread(eqBand& band)
      : mThread(
            [this, &band]
            {
              std::mt19937 random(9);
              std::uniform_real_distribution<double> sample(-0.5, 0.5);
              std::vector<double> left(32);
              std::vector<double> right(32);
              double* channels[] = {left.data(), right.data()};
              while (!mStop)
              {
                // Handshake: the thread sets mHeld, spins until release or stop, clears mHeld, and
                // then checks stop again before any further block.
                if (mHoldRequested)
                {
                  mHeld = true;
                  while (mHoldRequested && !mStop)
                    std::this_thread::yield();
                  mHeld = false;
                  continue;
                }
                std::ranges::generate(left, [&] { return sample(random); });
                // Identical inputs mean that a block whose outputs differ used different settings
                // on its two channels.
                right = left;
                band.process(channels, 32);
                if (left != right)
                  ++mUnequalBlocks;
                ++mBlocks;
              }
            })
  {
  }
  // Setting mStop also ends the hold loop, so the join cannot wait on a held thread.
  ~AudioThread()
  {
    mStop = true;
    mThread.join();
  }

  int blocks() const { return mBlocks; }
  int unequalBlocks() const { return mUnequalBlocks; }
  // Waits until the thread has begun and finished `count` more blocks; false on time-out.
  bool waitBlocks(int count) const
  {
    // The extra 1 covers the block already in flight, which may have begun before the settings
    // changed. That way, count whole blocks begin after the call.
    const int target = mBlocks + count + 1;
    return WaitFor([&] { return mBlocks >= target; });
  }
  // Returns once the thread is parked between blocks; process is then not running, so the filters
  // can be read.
  bool hold()
  {
    mHoldRequested = true;
    return WaitFor([&] { return mHeld.load(); });
  }
  void release() { mHoldRequested = false; }

private:
  // Polls with yield and gives up after 30 seconds. It returns false so the calling ASSERT fails
  // instead of the test hanging.
  template <typename Condition> static bool WaitFor(Condition condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::atomic<bool> mStop{false};
  std::atomic<bool> mHoldRequested{false};
  std::atomic<bool> mHeld{false};
  std::atomic<int> mBlocks{0};
  std::atomic<int> mUnequalBlocks{0};
  std::thread mThread;
};

} // namespace

// After each batch of settings and two further blocks, every applied parameter must equal the
// latest value. The frequency is set twice so that a stale first value would show.
TEST(EqBandThreads, TheLastSettingIsInForceWithinAFewBlocks)
{
  eqBand band;
  band.setSampleRate(kTestRate);
  band.setActive(true);
  AudioThread audio(band);
  constexpr int kTrials = 3000;
  int stale = 0;
  for (int trial = 0; trial < kTrials; ++trial)
  {
    // Each trial changes the type and every value; the frequency twice in a row.
    const int type = (trial * 7) % eqBand::kNumTypes;
    const int frequency = 200 + (trial * 37) % 9000;
    const double q = 0.5 + trial % 5;
    const double gain = (trial % 11) - 5.0;
    band.setFrequency(frequency - 50);
    band.setFrequency(frequency);
    band.setQ(q);
    band.setGain(gain);
    band.setType(type);
    ASSERT_TRUE(audio.waitBlocks(2));
    ASSERT_TRUE(audio.hold());
    for (int c = 0; c < 2; ++c)
    {
      const Dsp::Filter& filter = *band.getFilter(type, c, false);
      auto applied = [&](int id) { return filter.getParam(filter.findParamId(id)); };
      // The tilt's frequency is not compared, and its gain is expected doubled. Exact double
      // comparison: the applied value must be the set value itself.
      bool inForce = type == eqBand::kTiltType || applied(Dsp::idFrequency) == frequency;
      if (filter.findParamId(Dsp::idGain) >= 0)
        inForce = inForce && applied(Dsp::idGain) == (type == eqBand::kTiltType ? 2 : 1) * gain;
      for (int id : {Dsp::idQ, Dsp::idSlope})
        if (filter.findParamId(id) >= 0 && type != eqBand::kTiltType)
          inForce = inForce && applied(id) == q;
      // Counts channel settings, two per trial, that were not in force.
      stale += inForce ? 0 : 1;
    }
    audio.release();
  }
  EXPECT_EQ(stale, 0) << "of " << 2 * kTrials << " channel settings";

  // Type changes that land mid-block: both channels of a block use the same type.
  for (int i = 0; i < 20000; ++i)
    band.setType(i % 2 == 0 ? 0 : 2);
  ASSERT_TRUE(audio.waitBlocks(2));
  EXPECT_EQ(audio.unequalBlocks(), 0) << "of " << audio.blocks() << " blocks";
}
