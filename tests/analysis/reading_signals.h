#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

// The tracks on which the analysis' readings are pinned: programme material at every supported
// rate, mono and stereo, and the edges (silence, the shortest tracks, all below the gates, a
// NaN, full scale). The noise is generated here so that every platform sees the same samples.
namespace reading_signals
{
using Channels = std::vector<std::vector<double>>;

enum class Kind
{
  Programme, // tones under noise with bursts
  Silence,   // digital silence
  BassHeavy, // a deep tone with little above it
  BandTones, // one tone per band, at different levels
  FullScale, // clipped noise at plus and minus one
  Steps,     // the band tones, 0.8 s of every 2 s 11.5 dB lower: near the relative gate
  DeepSteps, // the band tones, 0.8 s of every 2 s 16.5 dB lower: under the relative gate
};

struct Case
{
  const char* name;
  int channels;
  int rate;
  double seconds;
  Kind kind;
  double levelDB;          // of the whole signal
  std::int64_t nanAtFrame; // a NaN in the first channel there; negative: none
};

// Uniform in -1..1, the same on every platform.
class Noise
{
public:
  explicit Noise(std::uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double next()
  {
    mState = mState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(mState >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

private:
  std::uint64_t mState;
};

inline double sampleOf(Kind kind, double t, int channel, Noise& noise)
{
  const double twoPi = 2.0 * std::numbers::pi;
  const double sign = channel == 0 ? 1.0 : 0.8;
  switch (kind)
  {
  case Kind::Programme:
  {
    const double tones = 0.2 * std::sin(twoPi * 110.0 * t) + 0.1 * std::sin(twoPi * 440.0 * t) +
                         0.05 * std::sin(twoPi * 2500.0 * t);
    const bool burst = std::fmod(t, 0.7) < 0.12;
    return sign * tones + (burst ? 0.3 : 0.02) * noise.next();
  }
  case Kind::Silence:
    return 0.0;
  case Kind::BassHeavy:
    return sign * 0.5 * std::sin(twoPi * 55.0 * t) + 0.001 * noise.next();
  case Kind::BandTones:
  {
    const double levels[] = {0.3, 0.05, 0.2, 0.02, 0.1, 0.04};
    const double frequencies[] = {180.0, 410.0, 790.0, 1650.0, 3100.0, 7000.0};
    double sum = 0.01 * noise.next();
    for (int k = 0; k < 6; ++k)
      sum += levels[k] * std::sin(twoPi * frequencies[k] * t + channel);
    return sum;
  }
  case Kind::FullScale:
    return noise.next() > 0.0 ? 1.0 : -1.0;
  case Kind::Steps:
    return (std::fmod(t, 2.0) < 1.2 ? 1.0 : 0.2661) * sampleOf(Kind::BandTones, t, channel, noise);
  case Kind::DeepSteps:
    return (std::fmod(t, 2.0) < 1.2 ? 1.0 : 0.15) * sampleOf(Kind::BandTones, t, channel, noise);
  }
  return 0.0;
}

inline Channels make(const Case& c)
{
  const auto frames = static_cast<std::size_t>(c.seconds * c.rate);
  Channels channels(static_cast<std::size_t>(c.channels), std::vector<double>(frames));
  const double gain = std::pow(10.0, c.levelDB / 20.0);
  Noise noise(static_cast<std::uint64_t>(c.rate) + static_cast<std::uint64_t>(c.channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int ch = 0; ch < c.channels; ++ch)
      channels[static_cast<std::size_t>(ch)][i] =
          gain * sampleOf(c.kind, static_cast<double>(i) / c.rate, ch, noise);
  if (c.nanAtFrame >= 0 && static_cast<std::size_t>(c.nanAtFrame) < frames)
    channels[0][static_cast<std::size_t>(c.nanAtFrame)] = std::numeric_limits<double>::quiet_NaN();
  return channels;
}

inline const std::vector<Case>& cases()
{
  static const std::vector<Case> table = {
      {"Stereo48kProgramme", 2, 48000, 12.0, Kind::Programme, 0.0, -1},
      {"Mono44kProgramme", 1, 44100, 4.0, Kind::Programme, -6.0, -1},
      {"Stereo96kProgramme", 2, 96000, 3.0, Kind::Programme, -3.0, -1},
      {"Mono192kProgramme", 1, 192000, 2.0, Kind::Programme, 0.0, -1},
      {"Stereo192kBandTones", 2, 192000, 1.5, Kind::BandTones, -4.0, -1},
      {"Stereo44kBandTones", 2, 44100, 5.0, Kind::BandTones, -12.0, -1},
      {"Mono48kBandTones", 1, 48000, 3.0, Kind::BandTones, 0.0, -1},
      {"Stereo48kSilence", 2, 48000, 2.0, Kind::Silence, 0.0, -1},
      {"Stereo48kHalfSecond", 2, 48000, 0.5, Kind::Programme, 0.0, -1},
      {"Stereo44kSevenTenths", 2, 44100, 0.7, Kind::BandTones, -6.0, -1},
      {"Mono44kShorterThanABlock", 1, 44100, 0.3, Kind::Programme, 0.0, -1},
      {"Stereo48kBelowTheGates", 2, 48000, 3.0, Kind::Programme, -85.0, -1},
      {"Stereo48kNearTheAbsoluteGate", 2, 48000, 3.0, Kind::Programme, -62.0, -1},
      {"Stereo48kNaN", 2, 48000, 2.0, Kind::Programme, 0.0, 62400},
      // On an odd and on an even frame, since the whole track's sweep looks for a sample that
      // is not finite two frames at a time; within the first second and after it, with and
      // without a high-pass.
      {"Stereo44kEarlyNaN", 2, 44100, 6.0, Kind::BandTones, -6.0, 30869},
      {"Stereo44kEarlyNaNOnAnEvenFrame", 2, 44100, 6.0, Kind::BandTones, -6.0, 30870},
      {"Stereo48kLateNaNOnAnOddFrame", 2, 48000, 6.0, Kind::Programme, 0.0, 177601},
      {"Mono96kBassHeavyLateNaNOnAnEvenFrame", 1, 96000, 4.0, Kind::BassHeavy, 0.0, 150000},
      {"Stereo44kFullScale", 2, 44100, 2.0, Kind::FullScale, 0.0, -1},
      {"Mono96kBassHeavy", 1, 96000, 2.0, Kind::BassHeavy, 0.0, -1},
  };
  return table;
}
} // namespace reading_signals
