#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Short synthetic instrument tracks whose features the source classifier recognises.
namespace synthetic
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Deterministic white noise in -1..1.
class Noise
{
public:
  double next()
  {
    mState = mState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(mState >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }

private:
  uint64_t mState = 0x9E3779B97F4A7C15ull;
};

inline std::vector<double> Silence(double seconds, int rate)
{
  return std::vector<double>(static_cast<size_t>(seconds * rate), 0.0);
}

// A decaying low sine with a pitch drop, every `period` seconds.
inline std::vector<double> Kick(double seconds, int rate, double period = 0.5)
{
  std::vector<double> x = Silence(seconds, rate);
  const auto hit = static_cast<size_t>(period * rate);
  for (size_t start = 0; start < x.size(); start += hit)
  {
    double phase = 0.0;
    for (size_t i = 0; i < hit && start + i < x.size(); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      phase += kTwoPi * (50.0 + 60.0 * std::exp(-t / 0.02)) / rate;
      x[start + i] = 0.9 * std::exp(-t / 0.010) * std::cos(phase);
    }
  }
  return x;
}

// A decaying band-limited noise burst over a 190 Hz body.
inline std::vector<double> Snare(double seconds, int rate, double period = 0.5)
{
  std::vector<double> x = Silence(seconds, rate);
  Noise noise;
  const auto hit = static_cast<size_t>(period * rate);
  const double smooth = 1.0 - std::exp(-kTwoPi * 3000.0 / rate);
  for (size_t start = period * rate / 2; start < x.size(); start += hit)
  {
    double lowPassed = 0.0;
    for (size_t i = 0; i < hit && start + i < x.size(); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      lowPassed += smooth * (noise.next() - lowPassed);
      x[start + i] = std::exp(-t / 0.03) * (0.9 * lowPassed + 0.3 * std::sin(kTwoPi * 190.0 * t));
    }
  }
  return x;
}

// Low notes, each entered in three rising steps 60 ms apart, held, then a rest.
inline std::vector<double> Bass(double seconds, int rate)
{
  std::vector<double> x = Silence(seconds, rate);
  const auto note = static_cast<size_t>(0.24 * rate);
  const auto period = static_cast<size_t>(0.8 * rate);
  const auto step = static_cast<size_t>(0.06 * rate);
  const double frequencies[] = {55.0, 65.4, 73.4, 49.0};
  int k = 0;
  for (size_t start = 0; start < x.size(); start += period, ++k)
  {
    const double f = frequencies[k % 4];
    for (size_t i = 0; i < note && start + i < x.size(); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      const double level = i < step ? 0.2 : i < 2 * step ? 0.45 : 0.9;
      const double release = i > note - step ? static_cast<double>(note - i) / step : 1.0;
      x[start + i] = level * release * std::sin(kTwoPi * f * t);
    }
  }
  return x;
}

// Sung phrases: a harmonic tone with vibrato, 400 ms each, with breaths between.
inline std::vector<double> Voice(double seconds, int rate)
{
  std::vector<double> x = Silence(seconds, rate);
  const auto phrase = static_cast<size_t>(0.4 * rate);
  const auto gap = static_cast<size_t>(0.45 * rate);
  const double fundamentals[] = {220.0, 247.0, 262.0, 196.0};
  int k = 0;
  for (size_t start = 0; start < x.size(); start += phrase + gap, ++k)
  {
    double phase = 0.0;
    for (size_t i = 0; i < phrase && start + i < x.size(); ++i)
    {
      const double t = static_cast<double>(i) / rate;
      phase += kTwoPi * fundamentals[k % 4] * (1.0 + 0.01 * std::sin(kTwoPi * 5.5 * t)) / rate;
      double sample = 0.0;
      for (int h = 1; h <= 16; ++h)
        sample += std::sin(h * phase) / h;
      const double envelope = std::min(1.0, t / 0.005) * std::min(1.0, (0.4 - t) / 0.03);
      x[start + i] = 0.3 * envelope * sample;
    }
  }
  return x;
}

// One struck note ringing to the end of the track: a noise attack over a decaying harmonic
// tone, every 512-frame window of it far above a -50 dBFS learn threshold.
inline std::vector<double> OneShot(double seconds, int rate)
{
  std::vector<double> x = Silence(seconds, rate);
  Noise noise;
  for (size_t i = 0; i < x.size(); ++i)
  {
    const double t = static_cast<double>(i) / rate;
    double tone = 0.0;
    for (int h = 1; h <= 8; ++h)
      tone += std::sin(kTwoPi * 196.0 * h * t) / h;
    x[i] = 0.3 * std::exp(-t / 0.25) * tone + 0.3 * std::exp(-t / 0.01) * noise.next();
  }
  return x;
}

// A float track far too hot to learn: a 110 Hz sine of amplitude 125, peaking at +42 dBFS and
// reading above +30 LUFS momentary. Floating-point hosts deliver such levels unclipped.
inline std::vector<double> HotSine(double seconds, int rate)
{
  std::vector<double> x = Silence(seconds, rate);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(125.0 * std::sin(kTwoPi * 110.0 * static_cast<double>(i) / rate));
  return x;
}
} // namespace synthetic
