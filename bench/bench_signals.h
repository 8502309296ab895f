#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

// A stereo programme for the benchmarks: tones under a pad of noise, with noise bursts.
inline std::vector<std::vector<double>> makeStereoProgramme(int sampleRate, double seconds)
{
  const std::size_t frames = static_cast<std::size_t>(sampleRate * seconds);
  std::vector<std::vector<double>> channels(2, std::vector<double>(frames));
  std::mt19937 generator(42);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double twoPi = 2.0 * std::numbers::pi;
  for (std::size_t i = 0; i < frames; ++i)
  {
    const double t = double(i) / sampleRate;
    const double tones = 0.2 * std::sin(twoPi * 110.0 * t) + 0.1 * std::sin(twoPi * 440.0 * t) +
                         0.05 * std::sin(twoPi * 2500.0 * t);
    const bool burst = std::fmod(t, 2.0) < 0.25;
    const double pad = (burst ? 0.3 : 0.02) * noise(generator);
    channels[0][i] = tones + pad;
    channels[1][i] = 0.9 * tones + (burst ? 0.3 : 0.02) * noise(generator);
  }
  return channels;
}

// A mono programme generated block by block, so a long track never has to exist in memory:
// tones under a pad of noise, with a noise burst every two seconds.
class MonoProgramme
{
public:
  explicit MonoProgramme(int sampleRate) : mSampleRate(sampleRate) {}

  void next(float* out, std::size_t frames)
  {
    const double twoPi = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < frames; ++i, ++mPosition)
    {
      const double t = double(mPosition) / mSampleRate;
      const double tones = 0.2 * std::sin(twoPi * 110.0 * t) + 0.1 * std::sin(twoPi * 440.0 * t) +
                           0.05 * std::sin(twoPi * 2500.0 * t);
      const bool burst = std::fmod(t, 2.0) < 0.25;
      out[i] = static_cast<float>(tones + (burst ? 0.3 : 0.02) * mNoise(mGenerator));
    }
  }

private:
  int mSampleRate;
  std::size_t mPosition = 0;
  std::mt19937 mGenerator{42};
  std::normal_distribution<double> mNoise{0.0, 1.0};
};
