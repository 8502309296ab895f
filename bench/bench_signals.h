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
