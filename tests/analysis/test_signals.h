/*
 * Builds deterministic test audio as per-channel vectors of doubles: sines at a peak level in
 * dBFS, seeded uniform noise, and raw channel pointers for interfaces that take an array of
 * channels. appendSine continues each channel from its current length, so calls made one after
 * another join without a phase jump. pointersTo should be called after the last append, because
 * growing a vector can move its data.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

// Signals synthesised for the analysis tests.
namespace test_signals
{
using Channels = std::vector<std::vector<double>>;

inline double dbToAmplitude(double db)
{
  // Converts decibels to linear amplitude: 0 dB gives 1.0, -6 dB about 0.501 and -20 dB gives 0.1.
  return std::pow(10.0, db / 20.0);
}

// Appends a sine of the given peak level to every channel.
inline void appendSine(Channels& channels, double frequency, double levelDBFS, double seconds,
                       int sampleRate, double phaseSign = 1.0)
{
  const std::size_t frames = static_cast<std::size_t>(seconds * sampleRate);
  const double amplitude = dbToAmplitude(levelDBFS);
  for (std::size_t c = 0; c < channels.size(); ++c)
  {
    auto& channel = channels[c];
    const std::size_t start = channel.size();
    // Only odd-indexed channels take phaseSign, so -1 makes the second channel of a stereo pair
    // the inverse of the first.
    const double sign = c % 2 == 1 ? phaseSign : 1.0;
    channel.reserve(start + frames);
    for (std::size_t i = 0; i < frames; ++i)
      channel.push_back(
          sign * amplitude *
          std::sin(2.0 * std::numbers::pi * frequency * double(start + i) / sampleRate));
  }
}

inline Channels sine(int channelCount, double frequency, double levelDBFS, double seconds,
                     int sampleRate)
{
  Channels channels(static_cast<std::size_t>(channelCount));
  appendSine(channels, frequency, levelDBFS, seconds, sampleRate);
  return channels;
}

inline std::vector<double> whiteNoise(std::size_t frames, double amplitude, unsigned seed)
{
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> distribution(-amplitude, amplitude);
  std::vector<double> samples(frames);
  for (double& sample : samples)
    sample = distribution(generator);
  return samples;
}

inline std::vector<const double*> pointersTo(const Channels& channels)
{
  std::vector<const double*> pointers;
  for (const auto& channel : channels)
    pointers.push_back(channel.data());
  return pointers;
}
} // namespace test_signals
