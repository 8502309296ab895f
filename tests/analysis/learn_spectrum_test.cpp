#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "test_signals.h"

#include <gtest/gtest.h>

namespace
{
using test_signals::Channels;

struct SpectrumResult
{
  double dominantHz;
  double highPassHz;
};

SpectrumResult analyse(Channels audio, int rate)
{
  LearnAnalyzer analyzer;
  analyzer.setChannelCount(static_cast<int>(audio.size()));
  analyzer.setSampleRate(rate);
  analyzer.runOfflineLearn(std::move(audio), nullptr, 0);
  return {analyzer.getDominantFrequency(), analyzer.getHighPassFrequency()};
}

constexpr double kBinWidth44k = 44100.0 / 4096.0;

// Adds a sine to every channel of the audio.
void addSine(Channels& audio, double frequency, double levelDBFS, int rate)
{
  const Channels sine = test_signals::sine(static_cast<int>(audio.size()), frequency, levelDBFS,
                                           static_cast<double>(audio[0].size()) / rate, rate);
  for (std::size_t c = 0; c < audio.size(); ++c)
    for (std::size_t i = 0; i < audio[c].size(); ++i)
      audio[c][i] += sine[c][i];
}

// The dominant frequency must lie above 100 Hz to switch the high-pass on.
TEST(SpectralPass, HighPassNeedsADominantFrequencyAbove100Hz)
{
  const SpectrumResult bin9 =
      analyse(test_signals::sine(2, 9 * kBinWidth44k, -20, 1.0, 44100), 44100);
  EXPECT_NEAR(bin9.dominantHz, 96.9, 0.05);
  EXPECT_EQ(bin9.highPassHz, -1.0);

  const SpectrumResult bin10 =
      analyse(test_signals::sine(2, 10 * kBinWidth44k, -20, 1.0, 44100), 44100);
  EXPECT_NEAR(bin10.dominantHz, 107.7, 0.05);
  EXPECT_EQ(bin10.highPassHz, 97.0) << "the window's neighbour bin is within 15 dB";
}

TEST(SpectralPass, CornerBelow30HzIsRaisedTo30Hz)
{
  Channels audio(2);
  test_signals::appendSine(audio, 1000.0, -20.0, 1.0, 44100);
  addSine(audio, 2 * kBinWidth44k, -24.0, 44100);
  const SpectrumResult result = analyse(std::move(audio), 44100);
  EXPECT_NEAR(result.dominantHz, 1000.0, kBinWidth44k);
  EXPECT_EQ(result.highPassHz, 30.0);
}

// The dominant frequency is the strongest bin of the loudest frame, wherever that frame lies.
TEST(SpectralPass, DominantFrequencyComesFromTheLoudestFrame)
{
  for (const bool loudFirst : {true, false})
  {
    Channels audio(2);
    test_signals::appendSine(audio, loudFirst ? 2000.0 : 300.0, loudFirst ? -10.0 : -30.0, 1.0,
                             44100);
    test_signals::appendSine(audio, loudFirst ? 300.0 : 2000.0, loudFirst ? -30.0 : -10.0, 1.0,
                             44100);
    EXPECT_NEAR(analyse(std::move(audio), 44100).dominantHz, 2000.0, kBinWidth44k)
        << (loudFirst ? "loud frames first" : "loud frames last");
  }
}

// The corner is the lowest frequency whose level in the loudest frame is within 15 dB of its
// peak: a 2 kHz peak, a 1 kHz tone 11 dB below it, and a 500 Hz tone just inside or outside.
TEST(SpectralPass, CornerIsTheLowestFrequencyWithin15dBOfThePeak)
{
  struct Case
  {
    double lowToneDB; // relative to the peak
    double cornerMin, cornerMax;
  };
  for (const Case c : {Case{-13.0, 430.0, 510.0}, Case{-17.0, 930.0, 1010.0}})
  {
    Channels audio = test_signals::sine(2, 2000.0, -10.0, 1.0, 44100);
    addSine(audio, 1000.0, -21.0, 44100);
    addSine(audio, 500.0, -10.0 + c.lowToneDB, 44100);
    const SpectrumResult result = analyse(std::move(audio), 44100);
    EXPECT_NEAR(result.dominantHz, 2000.0, kBinWidth44k);
    EXPECT_GE(result.highPassHz, c.cornerMin) << c.lowToneDB;
    EXPECT_LE(result.highPassHz, c.cornerMax) << c.lowToneDB;
  }
}

// Higher rates take longer transforms (8192 points above 48 kHz, 16384 above 96 kHz), which
// must find the same peak and corner.
TEST(SpectralPass, EveryRateFindsTheSameDominantFrequencyAndCorner)
{
  for (const int rate : {48000, 96000, 192000})
  {
    Channels audio = test_signals::sine(2, 2000.0, -10.0, 1.0, rate);
    addSine(audio, 500.0, -23.0, rate);
    const double binWidth = rate / static_cast<double>(learn_rules::SpectrumFftSize(rate));
    const SpectrumResult result = analyse(std::move(audio), rate);
    EXPECT_NEAR(result.dominantHz, 2000.0, binWidth) << rate;
    EXPECT_GE(result.highPassHz, 430.0) << rate;
    EXPECT_LE(result.highPassHz, 510.0) << rate;
  }
}

TEST(SpectralPass, NoFrameWithSignalLeavesDominantZeroAndHighPassOff)
{
  const SpectrumResult shorterThanAFrame =
      analyse(test_signals::sine(2, 1000.0, -20.0, 0.5, 8000), 8000);
  EXPECT_EQ(shorterThanAFrame.dominantHz, 0.0);
  EXPECT_EQ(shorterThanAFrame.highPassHz, -1.0);

  Channels opposite(2);
  test_signals::appendSine(opposite, 1000.0, -20.0, 1.0, 44100, -1.0);
  const SpectrumResult cancelled = analyse(std::move(opposite), 44100);
  EXPECT_EQ(cancelled.dominantHz, 0.0) << "channels are summed, so opposite phases cancel";
  EXPECT_EQ(cancelled.highPassHz, -1.0);
}
} // namespace
