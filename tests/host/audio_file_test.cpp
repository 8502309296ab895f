/*
 * Checks the audio and text file helpers on real files in a temporary folder of each test's own.
 * WAV stems written by WriteTracks must read back sample for sample, files ReadAudioTrack cannot
 * take must fail with HostInputError naming the path, and writes that fail must leave nothing
 * behind. Files with particular contents are made with libsndfile directly.
 */
#include "host/audio_file.h"
#include "host/host_error.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

class AudioFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The random seed and test name keep folders of different tests and runs apart; remove_all
    // first clears what an interrupted run left.
    mDir = fs::temp_directory_path() /
           ("stavemark-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::string path(const std::string& name) const { return (mDir / name).string(); }

  fs::path mDir;
};

// Each channel repeats a ramp from 0 to 0.99 in steps of 0.01, shifted down by 0.5 per channel
// index, so the channels of a track differ.
AudioTrack Ramp(const std::string& name, int channels, std::size_t frames, double rate)
{
  AudioTrack track;
  track.name = name;
  track.sampleRate = rate;
  track.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
  for (std::size_t c = 0; c < track.channels.size(); ++c)
    for (std::size_t i = 0; i < frames; ++i)
      track.channels[c][i] = static_cast<float>(i % 100) / 100.0f - 0.5f * static_cast<float>(c);
  return track;
}

void WriteWithChannels(const std::string& path, int channels)
{
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  // 100 frames, every sample 1000, on each channel.
  std::vector<short> frames(static_cast<std::size_t>(channels) * 100, 1000);
  sf_writef_short(file, frames.data(), 100);
  sf_close(file);
}
} // namespace

TEST_F(AudioFileTest, WrittenTracksReadBackExactlyWithTheirStems)
{
  // A long mono track and a short stereo one, at different rates.
  const std::vector<AudioTrack> tracks = {Ramp("bass", 1, 70000, 44100.0),
                                          Ramp("pad", 2, 1234, 96000.0)};
  WriteTracks(path("out"), tracks);
  for (const AudioTrack& track : tracks)
  {
    const AudioTrack read = ReadAudioTrack(path("out/" + track.name + ".wav"));
    EXPECT_EQ(read.name, track.name);
    EXPECT_EQ(read.sampleRate, track.sampleRate);
    EXPECT_EQ(read.channels, track.channels); // 32-bit float is lossless for float samples
  }
  // The folder holds the two stem files and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator{}), 2);
}

TEST_F(AudioFileTest, BadFilesAreRefusedNamingTheFile)
{
  WriteWithChannels(path("surround.wav"), 3);
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Opening for write and closing at once leaves a WAV file with zero frames.
    sf_close(sf_open(path("empty.wav").c_str(), SFM_WRITE, &info));
  }
  std::ofstream(path("noise.wav")) << "not audio";
  for (const char* name : {"surround.wav", "empty.wav", "noise.wav", "missing.wav"})
  {
    try
    {
      ReadAudioTrack(path(name));
      ADD_FAILURE() << name << " was accepted";
    }
    catch (const HostInputError& error)
    {
      // rfind at position 0 checks that the message starts with the path and ": ".
      EXPECT_EQ(std::string(error.what()).rfind(path(name) + ": ", 0), 0u) << error.what();
    }
  }
}

TEST_F(AudioFileTest, AFailedWriteLeavesNoFileBehind)
{
  // The second track's name makes its file impossible to create.
  const std::vector<AudioTrack> tracks = {Ramp("good", 1, 100, 48000.0),
                                          Ramp("missing-folder/bad", 1, 100, 48000.0)};
  // The folder out must exist afterwards, since is_empty on a missing path throws.
  EXPECT_THROW(WriteTracks(path("out"), tracks), HostInputError);
  EXPECT_TRUE(fs::is_empty(path("out")));
}

TEST_F(AudioFileTest, TextFileReplacesItsTargetWhole)
{
  WriteTextFile(path("report.json"), "{\"a\":1}\n");
  WriteTextFile(path("report.json"), "{}\n");
  std::ifstream stream(path("report.json"));
  const std::string text((std::istreambuf_iterator<char>(stream)), {});
  EXPECT_EQ(text, "{}\n");
  // The failed write must leave no file either, so the folder holds report.json alone.
  EXPECT_THROW(WriteTextFile(path("no/such/report.json"), "{}"), HostInputError);
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator{}), 1);
}
