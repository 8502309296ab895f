// Block processing of the dormant DSP classes allocates nothing: every operator new in this
// program is counted.

#include "dormant/envelope_detector.h"
#include "dormant/eq_band.h"
#include "tests/replaced_operator_new.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Only a count is kept; it is atomic so a count taken on the test thread also sees increments made
// on other threads.
std::atomic<long> gAllocations{0};
}

void OnAllocation(std::size_t)
{
  // The requested size is ignored; each call adds one, whatever its size.
  ++gAllocations;
}

namespace
{

// Allocations made while running f.
template <typename F> long CountAllocations(F&& f)
{
  // The difference of two reads, so an allocation made on another thread while f runs is counted
  // as well.
  const long before = gAllocations;
  f();
  return gAllocations - before;
}

struct Stereo
{
  std::vector<double> left = std::vector<double>(128);
  std::vector<double> right = std::vector<double>(128);
  // The pointers are taken once, at construction; the vectors are never resized, so the pointers
  // stay valid across every Fill.
  double* channels[2] = {left.data(), right.data()};

  void Fill(int block)
  {
    for (int i = 0; i < 128; ++i)
    {
      // The sample index runs on across blocks (block 2 covers 256 to 383), so each channel is one
      // unbroken wave rather than the same block repeated.
      left[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.01 * (block * 128 + i));
      right[static_cast<std::size_t>(i)] = 0.3 * std::cos(0.013 * (block * 128 + i));
    }
  }
};

} // namespace

TEST(DormantAllocation, EqBandProcessAllocatesNothing)
{
  eqBand band;
  band.setSampleRate(48000);
  band.setActive(true);
  band.setSaturation(true);
  Stereo audio;
  // Every type is tried with each combination of modulation and bank, while the stereo mode cycles
  // through 0 to 2 and the order through 1 to 8 along with the type.
  for (int type = 0; type < eqBand::kNumTypes; ++type)
  {
    for (bool modulation : {false, true})
    {
      for (bool alternate : {false, true})
      {
        band.setType(type);
        band.setModulation(modulation);
        band.setAlternateBank(alternate);
        band.setStereoMode(type % 3);
        band.setOrder(1 + type % 8);
        for (int block = 0; block < 8; ++block)
        {
          // New settings every block keep the filters gliding.
          band.setFrequency(200 + 300 * block);
          band.setQ(0.5 + block);
          band.setGain(block - 4.0);
          audio.Fill(block);
          EXPECT_EQ(CountAllocations([&] { band.process(audio.channels, 128); }), 0)
              << "type " << type << " modulation " << modulation << " alternate " << alternate;
          // The magnitude query is checked after each block's new settings, not only the
          // processing.
          EXPECT_EQ(CountAllocations([&] { band.getMagnitude(1000.0); }), 0);
        }
      }
    }
  }
}

TEST(DormantAllocation, EnvelopeDetectorProcessAllocatesNothing)
{
  EnvelopeDetector detector(0.1, 50.0, 500.0, 2000.0);
  detector.setSampleRate(48000);
  detector.setChannelCount(2);
  // Every adaptive and automatic option is switched on so that their paths also run in the 64
  // measured blocks.
  detector.setAdaptiveAttack(true);
  detector.setAdaptiveRelease(true);
  detector.setAutoThreshold(true);
  detector.setFullRatio(true);
  detector.setAutoMakeup(true);
  Stereo audio;
  for (int block = 0; block < 64; ++block)
  {
    audio.Fill(block);
    EXPECT_EQ(CountAllocations([&] { detector.process(audio.channels, 128); }), 0);
  }
}
