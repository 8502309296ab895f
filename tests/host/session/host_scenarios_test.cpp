// Host scenarios: real instances of the built deliverable, driven through its factory the way a
// host drives them, under the block sizes, rates, input and state handling hosts produce.

#include "tests/host/host_fixture.h"

#include "analysis/capture_ring.h"
#include "host/hosting/hosted_instance.h"
#include "host/session/track_lane.h"
#include "host/system/host_error.h"
#include "plugin/stavemark_types.h"
#include "tests/analysis/synthetic_tracks.h"
#include "tests/same_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
struct Balanced
{
  std::vector<nlohmann::json> statuses;
  std::vector<AudioTrack> rendered;
};

Balanced Balance(const std::vector<AudioTrack>& tracks, const SessionSettings& settings = {},
                 bool render = false)
{
  HostSession session(Deliverable(), tracks, settings);
  session.play();
  session.waitUntilApplied();
  Balanced result;
  if (render)
    result.rendered = session.render();
  result.statuses = session.statuses();
  return result;
}

void ExpectApplied(const std::vector<nlohmann::json>& statuses)
{
  for (const auto& status : statuses)
  {
    EXPECT_TRUE(status.at("ready").get<bool>()) << status.dump();
    EXPECT_TRUE(status.at("applied").get<bool>()) << status.dump();
    const double gain = status.at("targetGain").get<double>();
    EXPECT_TRUE(std::isfinite(gain) && std::fabs(gain) <= 60.0) << status.dump();
  }
}

void ExpectGainsNear(const std::vector<double>& actual, const std::vector<double>& expected,
                     double toleranceDB)
{
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
  {
    EXPECT_NEAR(actual[i], expected[i], toleranceDB) << "track " << i;
  }
}

// The bass and voice balanced with every default, for the scenarios to compare with.
const std::vector<nlohmann::json>& ReferenceStatuses()
{
  static const std::vector<nlohmann::json> statuses = Balance(DemoTracks({"bass", "voice"})).statuses;
  return statuses;
}

// The host's own controls show the gain each instance applies, as the instances told it: in
// their blocks' output changes or, on the main thread, by having it read their values again;
// never as an edit it would record as automation, never from another thread than its own.
void ExpectHostShowsTheAppliedGains(HostSession& session)
{
  for (std::size_t i = 0; i < session.size(); ++i)
  {
    HostedInstance& instance = session.instance(i);
    const double gainDB = instance.parameter(kOutputGain);
    EXPECT_NE(gainDB, 0.0) << "track " << i;
    EXPECT_EQ(instance.controls().value(kOutputGain),
              instance.normalizedParameter(kOutputGain, gainDB))
        << "track " << i;
    EXPECT_EQ(instance.controls().edits(), 0u) << "track " << i;
    EXPECT_EQ(instance.controls().callsOffMainThread(), 0u) << "track " << i;
  }
}

std::vector<double> ReferenceGains()
{
  return TargetGains(ReferenceStatuses());
}

AudioTrack MonoTrack(const char* name, const std::vector<double>& samples, double rate)
{
  AudioTrack track;
  track.name = name;
  track.sampleRate = rate;
  track.channels.assign(1, std::vector<float>(samples.begin(), samples.end()));
  return track;
}

// Three seconds at 48 kHz of 64-frame noise ticks, one every `spacing` capture windows from
// the first, each starting `position` frames into its window (negative: in the window before),
// silence between them.
AudioTrack Ticks(const char* name, int spacing, int position)
{
  constexpr int kRate = 48000;
  constexpr int kTickFrames = 64;
  std::vector<double> samples = synthetic::Silence(3.0, kRate);
  synthetic::Noise noise;
  const auto every = static_cast<std::size_t>(CaptureSlot::kFrames * spacing);
  for (auto start = static_cast<std::size_t>(CaptureSlot::kFrames * spacing + position);
       start + kTickFrames <= samples.size(); start += every)
    for (int i = 0; i < kTickFrames; ++i)
      samples[start + static_cast<std::size_t>(i)] = 0.5 * std::exp(-i / 16.0) * noise.next();
  return MonoTrack(name, samples, kRate);
}

// Three seconds of a 480 Hz square wave whose level is the default learn threshold of -50 dBFS
// as near as a float sample comes to it, which is just below it.
AudioTrack AtTheThreshold()
{
  constexpr int kRate = 48000;
  const double level = static_cast<float>(std::pow(10.0, -50.0 / 20.0));
  std::vector<double> samples = synthetic::Silence(3.0, kRate);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = i / 50 % 2 == 0 ? level : -level;
  return MonoTrack("at-the-threshold", samples, kRate);
}
} // namespace

TEST(HostScenarios, BlockSizesFrom31To8192BalanceAlike)
{
  for (const int block : {31, 64, 4096, 8192})
  {
    SCOPED_TRACE("block " + std::to_string(block));
    SessionSettings settings;
    settings.blockFrames = block;
    const Balanced result = Balance(DemoTracks({"bass", "voice"}), settings);
    ExpectApplied(result.statuses);
    // The capture judges the learn threshold on windows of the track, not on the blocks.
    ExpectGainsNear(TargetGains(result.statuses), ReferenceGains(), 0.02);
  }
}

// Blocks of a few frames, as hosts send them between automation points: the drums' tails dip
// below the learn threshold at almost every zero crossing, and the captures keep up.
TEST(HostScenarios, BlocksOfOneToSevenFramesAtEveryRate)
{
  for (const double rate : {44100.0, 48000.0, 96000.0})
    for (const int block : {1, 2, 3, 7})
    {
      SCOPED_TRACE("block " + std::to_string(block) + " at " + std::to_string(rate) + " Hz");
      SessionSettings settings;
      settings.blockFrames = block;
      ExpectApplied(Balance(DemoTracks({"kick", "bass"}, rate, 8.0), settings).statuses);
    }
}

TEST(HostScenarios, BlocksOfOneFrameOnDrumStemsOfRealLength)
{
  SessionSettings settings;
  settings.blockFrames = 1;
  ExpectApplied(Balance(DemoTracks({"kick", "snare"}, 48000.0, 30.0), settings).statuses);
}

TEST(HostScenarios, RandomBlockSizesWithEmptyBlocks)
{
  std::mt19937 random(8);
  std::uniform_int_distribution<int> frames(0, 8192);
  SessionSettings settings;
  settings.blockFrames = 8192;
  for (int i = 0; i < 64; ++i)
    settings.blockPattern.push_back(i % 8 == 3 ? 0 : frames(random));
  const Balanced result = Balance(DemoTracks({"bass", "voice"}), settings, true);
  ExpectApplied(result.statuses);
  ExpectGainsNear(TargetGains(result.statuses), ReferenceGains(), 0.02);
}

TEST(HostScenarios, BlockOfZeroFramesLeavesEverythingAlone)
{
  auto instance = Deliverable().createInstance();
  ASSERT_TRUE(instance->setupProcessing(48000.0, 512, 2));
  const double poison = std::numeric_limits<double>::quiet_NaN();
  double left = poison, right = poison;
  double* channels[] = {&left, &right};
  v3_audio_bus_buffers bus{};
  bus.num_channels = 2;
  bus.channel_buffers_64 = channels;
  v3_process_context context{};
  context.state = V3_PROCESS_CTX_PLAYING;
  v3_process_data data{};
  data.symbolic_sample_size = V3_SAMPLE_64;
  data.num_input_buses = data.num_output_buses = 1;
  data.inputs = data.outputs = &bus;
  data.ctx = &context;
  EXPECT_EQ(instance->process(data), vst3::kResultOk);
  EXPECT_TRUE(std::isnan(left) && std::isnan(right));
  EXPECT_EQ(instance->status().at("playback").get<double>(), 0.0);
}

// The last block of a track runs past its end; the part past the end is silence, not what the
// block before left in the buffers. Here that part is all the block could capture: the track's
// own last frames are silent.
TEST(HostScenarios, LastPartialBlockIsSilentPastTheTracksEnd)
{
  constexpr int kBlock = 512;
  constexpr std::size_t kLoudFrames = 93 * kBlock;
  AudioTrack track;
  track.name = "tail";
  track.sampleRate = 48000.0;
  track.channels.assign(1, std::vector<float>(kLoudFrames + 384, 0.0f));
  for (std::size_t i = 0; i < kLoudFrames; ++i)
    track.channels[0][i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));

  auto instance = Deliverable().createInstance();
  ASSERT_TRUE(instance->setupProcessing(track.sampleRate, kBlock, 1));
  TrackLane lane(*instance, track.sampleRate, 1, kBlock);
  const std::span<const float> samples = track.channels[0];
  for (std::size_t position = 0; position < track.frames(); position += kBlock)
    lane.playBlock(position, kBlock, true,
                   samples.subspan(position, FramesWithin(track.frames(), position, kBlock)));
  EXPECT_NEAR(instance->status().at("captured").get<double>(), kLoudFrames / track.sampleRate,
              1e-9);
}

TEST(HostScenarios, SampleRatesFrom8000To192000AndFractional)
{
  for (const double rate : {8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 44144.1})
  {
    SCOPED_TRACE("rate " + std::to_string(rate));
    ExpectApplied(Balance(DemoTracks({"bass", "voice"}, rate, 2.5)).statuses);
  }
}

TEST(HostScenarios, RateChangeBetweenPlays)
{
  const auto tracks = DemoTracks({"bass", "voice"}, 44100.0);
  HostSession session(Deliverable(), tracks, {});
  // A play that ends without a stop, then the project moves to 48 kHz: the capture starts over
  // at the new rate and the next play and stop learn it.
  session.play();
  session.changeSampleRate(48000.0);
  session.play();
  session.waitUntilApplied();
  const auto learned = session.statuses();
  ExpectApplied(learned);

  // A learned instance keeps its result and gain through a later change of rate.
  session.changeSampleRate(96000.0);
  const auto rendered = session.render();
  const auto after = session.statuses();
  ExpectApplied(after);
  ExpectGainsNear(TargetGains(after), TargetGains(learned), 1e-9);
  for (std::size_t t = 0; t < tracks.size(); ++t)
  {
    const double expected = std::pow(10.0, TargetGains(after)[t] / 20.0);
    const std::size_t middle = tracks[t].frames() / 2;
    for (std::size_t i = middle; i < middle + 64; ++i)
      EXPECT_NEAR(rendered[t].channels[0][i], expected * tracks[t].channels[0][i], 1e-4);
  }
}

TEST(HostScenarios, NonFiniteAndDenormalInput)
{
  auto tracks = DemoTracks({"bass", "voice"});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  auto& bass = tracks[1].channels[0];
  for (std::size_t i = 0; i < bass.size(); i += 9973)
    bass[i] = i % 3 == 0 ? nan : i % 3 == 1 ? inf : -inf;
  for (std::size_t i = 20000; i < 30000; ++i)
    bass[i] = denormal * static_cast<float>(i % 7);
  for (std::size_t i = 90000; i < 90100; ++i)
    tracks[0].channels[0][i] = nan;

  const Balanced result = Balance(tracks, {}, true);
  ExpectApplied(result.statuses);
  for (std::size_t t = 0; t < tracks.size(); ++t)
    for (std::size_t i = 0; i < tracks[t].frames(); ++i)
      if (std::isfinite(tracks[t].channels[0][i]))
      {
        ASSERT_TRUE(std::isfinite(result.rendered[t].channels[0][i])) << "track " << t << " frame " << i;
      }
}

TEST(HostScenarios, StateRestoredIntoFreshInstancesNeedsNoNewLearn)
{
  const auto tracks = DemoTracks({"snare", "bass", "voice"}, 48000.0, 4.0);
  std::vector<std::vector<std::uint8_t>> saved;
  std::vector<double> gains;
  {
    HostSession session(Deliverable(), tracks, {});
    session.play();
    session.waitUntilApplied();
    gains = TargetGains(session.statuses());
    ExpectHostShowsTheAppliedGains(session);
    for (std::size_t i = 0; i < session.size(); ++i)
      saved.push_back(session.instance(i).saveState());
  }

  HostSession reopened(Deliverable(), tracks, {});
  for (std::size_t i = 0; i < reopened.size(); ++i)
    ASSERT_TRUE(reopened.instance(i).restoreState(saved[i]));
  ExpectHostShowsTheAppliedGains(reopened);
  reopened.waitUntilApplied();
  ExpectHostShowsTheAppliedGains(reopened);
  const auto statuses = reopened.statuses();
  ExpectApplied(statuses);
  ExpectGainsNear(TargetGains(statuses), gains, 1e-9);
  for (std::size_t i = 0; i < reopened.size(); ++i)
  {
    EXPECT_EQ(statuses[i].at("playback").get<double>(), 0.0) << "learned again";
    EXPECT_EQ(reopened.instance(i).saveState(), saved[i]) << "track " << tracks[i].name;
  }
}

TEST(HostScenarios, BypassOnAndOffWhileLearning)
{
  const auto tracks = DemoTracks({"bass", "voice"});
  SessionSettings settings;
  settings.playbackSpeed = 4.0; // idle ticks every 7 % of the play
  HostSession session(Deliverable(), tracks, settings);
  const auto setBypass = [&](bool on) {
    for (std::size_t i = 0; i < session.size(); ++i)
      session.instance(i).setParameter(kBypass, on ? 1.0 : 0.0);
  };
  session.play([&](double played) { setBypass(played > 0.3 && played < 0.6); });
  setBypass(false);
  session.waitUntilApplied();
  const auto statuses = session.statuses();
  ExpectApplied(statuses);
  // A third of the play went by bypassed, unseen by the capture.
  for (std::size_t i = 0; i < statuses.size(); ++i)
  {
    EXPECT_LT(statuses[i].at("captured").get<double>(),
              0.85 * ReferenceStatuses()[i].at("captured").get<double>())
      << "bypassed audio was captured";
  }

  setBypass(true);
  const auto bypassed = session.render();
  for (std::size_t t = 0; t < tracks.size(); ++t)
    EXPECT_TRUE(SameSamples(bypassed[t].channels, tracks[t].channels)) << t;
}

// The scan before play judges a track's 512-frame windows as its capture does, whatever the
// host's block size: it refuses exactly the tracks whose capture could not be learned. Ticks
// across the windows' edges fill two windows each, 0.66 s in all, though the ticks themselves
// last 0.04 s; ticks inside the windows fill one each, 0.37 s, though they touch almost every
// 4096-frame block. A half-second one-shot ends inside its last window, which counts. A track
// just below the threshold is below it for the scan too, however a float threshold would round.
TEST(HostScenarios, TheScanBeforePlayRefusesExactlyWhatTheCaptureCannotLearn)
{
  struct Case
  {
    AudioTrack track;
    int blockFrames;
    bool learned;
  };
  const Case cases[] = {
      {Ticks("ticks-across-edges", 9, -32), 64, true},
      {Ticks("ticks-across-edges", 9, -32), 4096, true},
      {MonoTrack("one-shot", synthetic::OneShot(0.5, 48000), 48000.0), 480, true},
      {Ticks("ticks-inside", 8, 224), 4096, false},
      {Ticks("ticks-inside", 8, 224), 64, false},
      {AtTheThreshold(), 512, false},
  };
  const std::string tooLittle = ": less than 0.5 s of audio above the learn threshold";
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.track.name + " in blocks of " + std::to_string(c.blockFrames));
    SessionSettings settings;
    settings.blockFrames = c.blockFrames;
    const std::vector<AudioTrack> tracks = {c.track};
    HostSession session(Deliverable(), tracks, settings);
    if (c.learned)
    {
      ASSERT_NO_THROW(session.checkEnoughAudio());
      session.play();
      ASSERT_NO_THROW(session.waitUntilApplied());
      ExpectApplied(session.statuses());
      continue;
    }
    try
    {
      session.checkEnoughAudio();
      ADD_FAILURE() << "not refused before play";
    }
    catch (const HostInputError& error)
    {
      EXPECT_EQ(error.what(), c.track.name + tooLittle + "; nothing to learn");
    }
    // Played all the same, its capture has too little to close at the stop.
    session.play();
    try
    {
      session.waitUntilApplied();
      ADD_FAILURE() << "learned after all";
    }
    catch (const HostInputError& error)
    {
      EXPECT_NE(std::string(error.what()).find(tooLittle), std::string::npos) << error.what();
    }
  }
}

// A track file that holds fewer frames when it plays than it did when the host opened it (it
// changed in between) stops the run with an error naming it, rather than leaving the clock
// waiting for frames that never come.
TEST(HostScenarios, ATrackFileThatChangesWhileItPlaysStopsTheRun)
{
  class CutShort : public TrackSource
  {
  public:
    explicit CutShort(const AudioTrack& whole)
      : TrackSource({whole.name, "changed.wav", whole.sampleRate, whole.channels.size(),
                     whole.frames()}),
        mHalf(Half(whole))
    {
    }
    std::size_t heldBytes() const override { return 0; }
    std::unique_ptr<TrackReader> open() const override { return mHalf.open(); }

  private:
    static AudioTrack Half(AudioTrack track)
    {
      for (auto& channel : track.channels)
        channel.resize(channel.size() / 2);
      return track;
    }
    HeldTrack mHalf;
  };
  const auto demo = DemoTracks({"bass", "voice"});
  std::vector<std::unique_ptr<TrackSource>> tracks;
  tracks.push_back(std::make_unique<HeldTrack>(demo[0]));
  tracks.push_back(std::make_unique<CutShort>(demo[1]));
  HostSession session(Deliverable(), std::move(tracks), {});
  session.checkEnoughAudio();
  try
  {
    session.play();
    ADD_FAILURE() << "played to the end";
  }
  catch (const HostRunError& error)
  {
    EXPECT_EQ(std::string(error.what()),
              "changed.wav: the file changed while it was read (it held " +
                std::to_string(demo[1].frames()) + " frames before)");
  }
}

// Each channel of a stereo track plays through its own channel of the instance and comes back
// in its own place, its frames in order however the blocks meet the reads from the track, and
// all of them, also when the rendered frames are taken more slowly than they come (a slow disk).
TEST(HostScenarios, StereoChannelsRenderInTheirOwnPlaces)
{
  class SlowSink : public TrackSink
  {
  public:
    explicit SlowSink(AudioTrack& track) : mSink(track) {}
    void write(const float* interleaved, std::size_t frames) override
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      mSink.write(interleaved, frames);
    }

  private:
    AudioTrackSink mSink;
  };
  auto tracks = DemoTracks({"bass", "voice"});
  auto& voice = tracks[1].channels;
  for (std::size_t i = 0; i < voice[1].size(); ++i)
    voice[1][i] = -0.5f * voice[0][voice[0].size() - 1 - i];
  SessionSettings settings;
  settings.blockPattern = {509, 0, 17, 512};
  HostSession session(Deliverable(), tracks, settings);
  session.play();
  session.waitUntilApplied();
  std::vector<AudioTrack> rendered;
  rendered.reserve(tracks.size()); // the sinks keep where each one is
  std::vector<std::unique_ptr<SlowSink>> sinks;
  std::vector<TrackSink*> sinkPointers;
  for (const AudioTrack& track : tracks)
  {
    rendered.push_back(track);
    sinks.push_back(std::make_unique<SlowSink>(rendered.back()));
    sinkPointers.push_back(sinks.back().get());
  }
  session.render(sinkPointers);
  const auto statuses = session.statuses();
  ExpectApplied(statuses);
  const double gain = std::pow(10.0, TargetGains(statuses)[1] / 20.0);
  for (std::size_t c = 0; c < voice.size(); ++c)
    for (std::size_t i = voice[c].size() / 2; i < voice[c].size(); i += 97)
      ASSERT_NEAR(rendered[1].channels[c][i], gain * voice[c][i], 1e-4)
        << "channel " << c << " frame " << i;
}
