#include "host/tracks/demo_tracks.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeatSeconds = 0.5; // 120 bpm

double DecibelsToGain(double dB)
{
  return std::pow(10.0, dB / 20.0);
}

// Reproducible white noise in -1..1, the same on every platform.
class Noise
{
public:
  explicit Noise(std::uint32_t seed) : mState(seed) {}
  double next()
  {
    mState = mState * 1664525u + 1013904223u;
    return static_cast<double>(mState) / 2147483648.0 - 1.0;
  }

private:
  std::uint32_t mState;
};

// Second-order band-pass (constant peak gain), enough to colour noise.
class BandPass
{
public:
  BandPass(double rate, double centre, double q)
  {
    const double w = kTwoPi * centre / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    mB0 = alpha / a0;
    mA1 = -2.0 * std::cos(w) / a0;
    mA2 = (1.0 - alpha) / a0;
  }
  double process(double x)
  {
    const double y = mB0 * x - mB0 * mX2 - mA1 * mY1 - mA2 * mY2;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }

private:
  double mB0 = 0, mA1 = 0, mA2 = 0, mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
};

AudioTrack MakeTrack(const char* name, double rate, std::size_t frames, int channels)
{
  AudioTrack track;
  track.name = name;
  track.sampleRate = rate;
  track.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames, 0.0f));
  return track;
}

// Scales the track so that its highest sample sits at peakDB and copies channel 0 to the rest.
void Finish(AudioTrack& track, double peakDB)
{
  float peak = 0.0f;
  for (const float sample : track.channels[0])
    peak = std::max(peak, std::fabs(sample));
  const auto scale = static_cast<float>(DecibelsToGain(peakDB) / std::max(peak, 1e-9f));
  for (float& sample : track.channels[0])
    sample *= scale;
  for (std::size_t c = 1; c < track.channels.size(); ++c)
    track.channels[c] = track.channels[0];
}

// Adds one sound that starts at `start` seconds and lasts `length` seconds; `voice` gives the
// sample at time t since the start.
template <typename Voice>
void AddSound(AudioTrack& track, double start, double length, Voice&& voice)
{
  const double rate = track.sampleRate;
  const auto first = static_cast<std::size_t>(start * rate);
  const auto count = static_cast<std::size_t>(length * rate);
  auto& out = track.channels[0];
  for (std::size_t i = 0; i < count && first + i < out.size(); ++i)
    out[first + i] += static_cast<float>(voice(static_cast<double>(i) / rate));
}

// Four on the floor: a sine that falls from 110 to 48 Hz and dies away within a few tens of ms.
AudioTrack Kick(double rate, std::size_t frames)
{
  AudioTrack track = MakeTrack("kick", rate, frames, 1);
  for (double beat = 0.0; beat * kBeatSeconds < track.frames() / rate; beat += 1.0)
  {
    double phase = 0.0;
    AddSound(track, beat * kBeatSeconds, 0.25, [&](double t) {
      const double frequency = 50.0 + 90.0 * std::exp(-t / 0.02);
      phase += kTwoPi * frequency / rate;
      return std::sin(phase) * std::exp(-t / 0.007) + 0.3 * std::exp(-t / 0.0004);
    });
  }
  Finish(track, -6.0);
  return track;
}

// A pickup hit on the downbeat, then the back beat on 2 and 4: a short 190 Hz body under a
// burst of mid-band noise. Starting with a hit keeps the analysis' 10 ms steps in line with
// every hit, whatever the host's block size.
AudioTrack Snare(double rate, std::size_t frames)
{
  AudioTrack track = MakeTrack("snare", rate, frames, 1);
  Noise noise(0x5eed);
  for (double beat = 0.0; beat * kBeatSeconds < track.frames() / rate; beat += beat == 0.0 ? 1.0 : 2.0)
  {
    BandPass colour(rate, 1800.0, 0.7);
    AddSound(track, beat * kBeatSeconds, 0.3, [&](double t) {
      const double body = 0.6 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.04);
      const double rattle = 1.6 * colour.process(noise.next()) * std::exp(-t / 0.05);
      return body + rattle;
    });
  }
  Finish(track, -10.0);
  return track;
}

// A picked bass line: on every beat a quick rake of two dead notes into the note of the bar.
AudioTrack Bass(double rate, std::size_t frames)
{
  AudioTrack track = MakeTrack("bass", rate, frames, 1);
  constexpr std::array<double, 4> roots = {41.2, 55.0, 49.0, 61.7}; // E1 A1 G1 B1
  int beatIndex = 0;
  for (double beat = 0.0; beat * kBeatSeconds < track.frames() / rate; beat += 1.0, ++beatIndex)
  {
    const double root = roots[static_cast<std::size_t>(beatIndex / 4) % roots.size()];
    const double start = beat * kBeatSeconds;
    for (int rake = 0; rake < 3; ++rake)
    {
      const bool last = rake == 2;
      const double decay = last ? 0.09 : 0.025;
      AddSound(track, start + rake * 0.0625, last ? 0.3 : 0.0625, [=](double t) {
        const double pluck = std::sin(kTwoPi * root * t) + 0.35 * std::sin(kTwoPi * 2.0 * root * t) +
                             0.12 * std::sin(kTwoPi * 3.0 * root * t);
        return pluck * std::exp(-t / decay);
      });
    }
  }
  Finish(track, -14.0);
  return track;
}

// Sung syllables: a harmonic source shaped by vowel formants, with vibrato and a breathy
// consonant at the start of every syllable.
AudioTrack Voice(double rate, std::size_t frames)
{
  AudioTrack track = MakeTrack("voice", rate, frames, 2);
  struct Vowel
  {
    std::array<double, 3> formants;
  };
  constexpr std::array<Vowel, 4> vowels = {{{{800, 1200, 2500}}, {{500, 1800, 2500}},
                                            {{350, 2200, 2900}}, {{500, 900, 2400}}}};
  constexpr std::array<double, 6> pitches = {220.0, 247.0, 262.0, 247.0, 196.0, 220.0};
  Noise noise(0xb0ca1);
  int syllable = 0;
  for (double start = 0.0; start < track.frames() / rate; start += 0.75, ++syllable)
  {
    const Vowel& vowel = vowels[static_cast<std::size_t>(syllable) % vowels.size()];
    const double pitch = pitches[static_cast<std::size_t>(syllable) % pitches.size()];
    const double length = 0.45;
    // Harmonic k's level: a gentle roll-off, raised near each formant of the vowel.
    const double top = std::min(5000.0, 0.45 * rate);
    std::vector<double> harmonics;
    for (int k = 1; k * pitch < top; ++k)
    {
      double weight = 0.15;
      for (const double formant : vowel.formants)
      {
        const double distance = (k * pitch - formant) / 120.0;
        weight += std::exp(-distance * distance);
      }
      harmonics.push_back(weight / k);
    }
    BandPass breath(rate, top, 1.0);
    double phase = 0.0;
    AddSound(track, start, length, [&](double t) {
      const double vibrato = 1.0 + 0.012 * std::sin(kTwoPi * 5.5 * t);
      phase += kTwoPi * pitch * vibrato / rate;
      double sample = 0.0;
      for (std::size_t k = 0; k < harmonics.size(); ++k)
        sample += harmonics[k] * std::sin(static_cast<double>(k + 1) * phase);
      const double envelope = std::min(t / 0.03, 1.0) * std::min((length - t) / 0.06, 1.0);
      const double consonant = 0.8 * breath.process(noise.next()) * std::exp(-t / 0.02);
      return sample * envelope + consonant;
    });
  }
  Finish(track, -18.0);
  return track;
}
} // namespace

std::vector<AudioTrack> SynthesizeDemoTracks(double sampleRate, double seconds)
{
  const auto frames = static_cast<std::size_t>(seconds * sampleRate);
  std::vector<AudioTrack> tracks;
  tracks.push_back(Kick(sampleRate, frames));
  tracks.push_back(Snare(sampleRate, frames));
  tracks.push_back(Bass(sampleRate, frames));
  tracks.push_back(Voice(sampleRate, frames));
  return tracks;
}
