#include "analysis/frame_spectrum.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The loudest frame is sought among candidates found before the track's gain is known: whatever
// the gain, the frame a search over every frame of the gained track picks must be among them.
namespace
{
constexpr int kSize = 4096;
constexpr int kRate = 48000;
constexpr std::size_t kFrames = 24;
using Stereo = std::vector<std::vector<double>>;

struct Track
{
  std::string name;
  Stereo channels;
};

// A tone whose level creeps up by parts in 1e9 from frame to frame, so that frames' peaks tie to
// within their rounding; with noise, a burst or a partial in the frames the creep passes over.
Track creepingTone(const std::string& name, double noiseLevel, double burstLevel)
{
  std::mt19937 generator(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  Stereo channels(2, std::vector<double>(kFrames * kSize));
  for (std::size_t i = 0; i < channels[0].size(); ++i)
  {
    const std::size_t frame = i / kSize;
    const double level = 0.3 * (1.0 + 1e-9 * static_cast<double>(frame % 9));
    const double t = static_cast<double>(i) / kRate;
    const double tone = level * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
    const double burst =
        frame == 17 ? burstLevel * std::sin(2.0 * std::numbers::pi * 180.0 * t) : 0.0;
    channels[0][i] = tone + burst + noiseLevel * noise(generator);
    channels[1][i] = 0.9 * tone + noiseLevel * noise(generator);
  }
  return {name, channels};
}

// The mono frames of the track times the gain, as the search reads them.
std::vector<double> peaksOf(const Stereo& channels, double gain)
{
  FrameSpectrum spectrum(kSize);
  std::vector<double> peaks;
  std::vector<double> left(kSize), right(kSize), mono(kSize);
  for (std::size_t frame = 0; frame < kFrames; ++frame)
  {
    for (std::size_t n = 0; n < kSize; ++n)
    {
      left[n] = channels[0][frame * kSize + n] * gain;
      right[n] = channels[1][frame * kSize + n] * gain;
    }
    const double* pointers[] = {left.data(), right.data()};
    mixToMono(pointers, 2, kSize, mono.data());
    spectrum.transform(mono.data());
    peaks.push_back(spectrum.peak());
  }
  return peaks;
}

std::vector<std::size_t> candidatesOf(const Stereo& channels)
{
  FrameSpectrum spectrum(kSize);
  std::vector<double> peaks, bounds, mono(kSize);
  for (std::size_t frame = 0; frame < kFrames; ++frame)
  {
    const double* pointers[] = {channels[0].data() + frame * kSize,
                                channels[1].data() + frame * kSize};
    mixToMono(pointers, 2, kSize, mono.data());
    spectrum.transform(mono.data());
    peaks.push_back(spectrum.peak());
    bounds.push_back(spectrum.roundingBound());
  }
  return loudestFrameCandidates(peaks, bounds);
}

// The first frame with the loudest peak, as a sweep that replaces only on a louder one keeps.
std::size_t loudestOf(const std::vector<double>& peaks)
{
  std::size_t loudest = 0;
  double best = 0.0;
  for (std::size_t frame = 0; frame < peaks.size(); ++frame)
    if (peaks[frame] > best)
      best = peaks[frame], loudest = frame;
  return loudest;
}

TEST(LoudestFrameCandidates, HoldTheLoudestFrameOfTheTrackAtAnyGain)
{
  const Track tracks[] = {creepingTone("tone", 0.0, 0.0), creepingTone("tone and noise", 1e-3, 0.0),
                          creepingTone("tone and a burst below it", 0.0, 0.2)};
  for (const Track& track : tracks)
  {
    const std::vector<std::size_t> candidates = candidatesOf(track.channels);
    for (const double gain : {1e-3, 0.3711, 1.0, 1.0000001, 3.3, 31.62})
    {
      const std::size_t loudest = loudestOf(peaksOf(track.channels, gain));
      EXPECT_NE(std::find(candidates.begin(), candidates.end(), loudest), candidates.end())
          << track.name << ", gain " << gain << ": frame " << loudest;
    }
  }
}

TEST(LoudestFrameCandidates, KeepEveryFrameThatMayTieAndNoneThatIsNotFinite)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    std::string name;
    std::vector<double> peaks, bounds;
    std::vector<std::size_t> candidates;
  };
  const Case cases[] = {
      {"equal peaks", {0.5, 0.2, 0.5}, {1e-6, 1e-6, 1e-6}, {0, 2}},
      {"within the bounds", {0.5, 0.499999, 0.4}, {1e-6, 1e-6, 1e-6}, {0, 1}},
      {"just beyond them", {0.5, 0.499997, 0.4}, {1e-6, 1e-6, 1e-6}, {0}},
      {"a wide bound of the quieter", {0.5, 0.45, 0.4}, {1e-6, 0.06, 1e-6}, {0, 1}},
      {"silence", {0.0, 0.0}, {0.0, 0.0}, {0, 1}},
      {"a frame not finite", {0.0, 0.3, 0.3}, {nan, 1e-6, 1e-6}, {1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loudestFrameCandidates(c.peaks, c.bounds), c.candidates) << c.name;
}
} // namespace
