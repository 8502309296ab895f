#include "analysis/k_weighted_meters.h"
#include "analysis/loudness_meters.h"
#include "reading_signals.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The meters measured here against libebur128 on the same audio, with the channel maps the
// libebur128 meters of loudness_meters.h use.
namespace
{
using reading_signals::Case;
using reading_signals::Kind;
constexpr double kToleranceDB = 0.001;

// Channels of different levels, so that a wrong channel weight shows.
reading_signals::Channels audioOf(const Case& c)
{
  reading_signals::Channels channels = reading_signals::make(c);
  for (std::size_t ch = 0; ch < channels.size(); ++ch)
    for (double& sample : channels[ch])
      sample *= 1.0 - 0.12 * static_cast<double>(ch);
  return channels;
}

std::vector<const double*> pointersTo(const reading_signals::Channels& channels, std::size_t offset)
{
  std::vector<const double*> pointers;
  for (const auto& channel : channels)
    pointers.push_back(channel.data() + offset);
  return pointers;
}

// Gated loudness by libebur128 (-infinity when no block passes), the channels mapped as
// AutoGainLUFS maps them.
double libebur128Integrated(const reading_signals::Channels& channels, int rate)
{
  const auto count = static_cast<unsigned>(channels.size());
  ebur128_state* state = ebur128_init(count, static_cast<unsigned long>(rate), EBUR128_MODE_I);
  if (count == 1)
    ebur128_set_channel(state, 0, EBUR128_CENTER);
  if (count == 5)
  {
    ebur128_set_channel(state, 3, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(state, 4, EBUR128_RIGHT_SURROUND);
  }
  const std::size_t frames = channels[0].size();
  std::vector<double> interleaved(frames * count);
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < count; ++c)
      interleaved[i * count + c] = channels[c][i];
  ebur128_add_frames_double(state, interleaved.data(), frames);
  double loudness = 0.0;
  ebur128_loudness_global(state, &loudness);
  ebur128_destroy(&state);
  return loudness;
}

void expectSameLoudness(double actual, double expected, const std::string& where)
{
  if (std::isfinite(expected))
    EXPECT_NEAR(actual, expected, kToleranceDB) << where;
  else
    EXPECT_EQ(actual, expected) << where;
}

class AgainstLibebur128 : public testing::TestWithParam<Case>
{
};

// The track arrives in pieces that do not line up with the 100 ms steps.
TEST_P(AgainstLibebur128, IntegratedLoudness)
{
  const Case& c = GetParam();
  const reading_signals::Channels audio = audioOf(c);
  IntegratedLoudness meter(c.channels, c.rate);
  const std::size_t frames = audio[0].size();
  meter.reserveFor(frames);
  for (std::size_t start = 0; start < frames; start += 1237)
    meter.addFrames(pointersTo(audio, start).data(), std::min<std::size_t>(1237, frames - start));
  expectSameLoudness(meter.lufs(), libebur128Integrated(audio, c.rate), "");
}

// Read after every window of 512 frames, as the capture reads it.
TEST_P(AgainstLibebur128, MomentaryLoudness)
{
  const Case& c = GetParam();
  const reading_signals::Channels audio = audioOf(c);
  MomentaryLoudness meter(c.channels, c.rate);
  AutoGainLUFSMomentary reference;
  reference.mNumChannels = c.channels;
  reference.setSampleRate(c.rate);
  const std::size_t frames = audio[0].size();
  for (std::size_t start = 0; start < frames; start += 512)
  {
    const auto length = std::min<std::size_t>(512, frames - start);
    meter.addFrames(pointersTo(audio, start).data(), length);
    reference.addFrames(pointersTo(audio, start).data(), static_cast<int>(length));
    const double expected = reference.getLoudness();
    const double actual = meter.lufs();
    const std::string where = "after frame " + std::to_string(start + length);
    // Far below any level the capture takes notice of, only the running sum's rounding is left.
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(actual)) << where;
    else if (expected < -150.0)
      EXPECT_TRUE(!(actual >= -150.0)) << where << ": " << actual;
    else
      EXPECT_NEAR(actual, expected, kToleranceDB) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AgainstLibebur128,
    testing::Values(
        Case{"Stereo48kProgramme", 2, 48000, 9.0, Kind::Programme, 0.0, -1},
        Case{"Mono44kProgramme", 1, 44100, 4.0, Kind::Programme, -6.0, -1},
        Case{"Stereo96kBandTones", 2, 96000, 3.0, Kind::BandTones, -3.0, -1},
        Case{"Mono192kProgramme", 1, 192000, 2.0, Kind::Programme, 0.0, -1},
        Case{"Three48kProgramme", 3, 48000, 2.0, Kind::Programme, 0.0, -1},
        Case{"Four44kProgramme", 4, 44100, 2.0, Kind::Programme, 0.0, -1},
        Case{"Five48kProgramme", 5, 48000, 2.0, Kind::Programme, 0.0, -1},
        Case{"Six48kBandTones", 6, 48000, 2.0, Kind::BandTones, 0.0, -1},
        Case{"Seven96kProgramme", 7, 96000, 1.5, Kind::Programme, 0.0, -1},
        Case{"Stereo48kSilence", 2, 48000, 2.0, Kind::Silence, 0.0, -1},
        Case{"Stereo48kShorterThanABlock", 2, 48000, 0.35, Kind::Programme, 0.0, -1},
        Case{"Mono44kTwoBlocks", 1, 44100, 0.5, Kind::BandTones, 0.0, -1},
        Case{"Stereo48kBelowTheGates", 2, 48000, 3.0, Kind::Programme, -85.0, -1},
        Case{"Stereo48kAcrossTheAbsoluteGate", 2, 48000, 6.0, Kind::Programme, -50.0, -1},
        Case{"Stereo44kJustAboveTheAbsoluteGate", 2, 44100, 3.0, Kind::BandTones, -60.3, -1},
        Case{"Stereo44kJustBelowTheAbsoluteGate", 2, 44100, 3.0, Kind::BandTones, -61.0, -1},
        Case{"Mono48kAtTheRelativeGate", 1, 48000, 8.0, Kind::Steps, -6.0, -1},
        Case{"Stereo44kUnderTheRelativeGate", 2, 44100, 8.0, Kind::DeepSteps, -6.0, -1},
        Case{"Stereo44kQuietAndLoud", 2, 44100, 5.0, Kind::BandTones, -30.0, -1},
        Case{"Stereo48kNaN", 2, 48000, 2.0, Kind::Programme, 0.0, 62400},
        Case{"Stereo44kFullScale", 2, 44100, 2.0, Kind::FullScale, 0.0, -1}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A meter whose frames before a mark are replaced by another meter's measurement of them reads
// as one meter of the whole: the mark inside a step, at a step's end, before the first block
// closes, and where the track ends inside the step that holds it.
TEST(IntegratedLoudnessJoined, ReadsAsOneMeterOfTheWhole)
{
  constexpr int kRate = 48000;
  const reading_signals::Channels audio =
      reading_signals::make({"Joined", 1, kRate, 6.0, Kind::Programme, 0.0, -1});
  std::vector<double> energies(audio[0].size());
  for (std::size_t i = 0; i < energies.size(); ++i)
    energies[i] = audio[0][i] * audio[0][i] * (1.0 + static_cast<double>(i % 7));
  const std::size_t frames = energies.size();
  IntegratedLoudness whole(1, kRate);
  whole.addEnergies(energies.data(), frames);

  for (const std::size_t mark :
       {std::size_t{49152}, std::size_t{48000}, std::size_t{1200}, frames - 100})
  {
    // The joined meter's own first frames are much quieter, so that keeping them would show.
    std::vector<double> quieter(energies.begin(), energies.begin() + static_cast<long>(mark));
    for (double& energy : quieter)
      energy *= 0.01;
    IntegratedLoudness joined(1, kRate), start(1, kRate);
    joined.addEnergies(quieter.data(), mark);
    const IntegratedLoudness::Mark at = joined.mark();
    joined.addEnergies(energies.data() + mark, frames - mark);
    start.addEnergies(energies.data(), mark);
    EXPECT_NEAR(joined.lufsWithStart(at, start), whole.lufs(), 1e-9) << "mark at frame " << mark;
  }
}
