#include "host/stavemark_host/run_outputs.h"
#include "host/system/host_error.h"
#include "host/tracks/audio_file.h"
#include "tests/host/write_tracks.h"
#include "tests/same_samples.h"
#include "tests/scratch_folder.h"

#include "tests/host/forged_flac.h"
#include "tests/host/forged_wave.h"
#include "tests/host/pipe_written_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

namespace
{
namespace fs = std::filesystem;

class AudioFileTest : public ::testing::Test
{
protected:
  std::string path(const std::string& name) const { return (mDir / name).string(); }

  const ScratchFolder mScratch{"stavemark-audio"};
  const fs::path& mDir = mScratch.path();
};

std::string ReadText(const std::string& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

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

// A second of a stereo ramp at 48 kHz, written by the library.
void WriteRamp(const std::string& path, int format)
{
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  const AudioTrack ramp = Ramp("ramp", 2, 48000, 48000.0);
  std::vector<float> interleaved;
  for (std::size_t i = 0; i < ramp.frames(); ++i)
    for (const auto& channel : ramp.channels)
      interleaved.push_back(channel[i]);
  sf_writef_float(file, interleaved.data(), 48000);
  sf_close(file);
}

void ExpectDamaged(const std::string& path, const std::string& message)
{
  try
  {
    ReadAudioTrack(path);
    ADD_FAILURE() << path << " was accepted";
  }
  catch (const HostInputError& error)
  {
    EXPECT_EQ(std::string(error.what()).rfind(path + message, 0), 0u) << error.what();
  }
}

void WriteWithChannels(const std::string& path, int channels)
{
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<short> frames(static_cast<std::size_t>(channels) * 100, 1000);
  sf_writef_short(file, frames.data(), 100);
  sf_close(file);
}
} // namespace

TEST_F(AudioFileTest, WrittenTracksReadBackExactlyWithTheirStems)
{
  const std::vector<AudioTrack> tracks = {Ramp("bass", 1, 70000, 44100.0),
                                          Ramp("pad", 2, 1234, 96000.0)};
  WriteTracks(path("out"), tracks);
  for (const AudioTrack& track : tracks)
  {
    const AudioTrack read = ReadAudioTrack(path("out/" + track.name + ".wav"));
    EXPECT_EQ(read.name, track.name);
    EXPECT_EQ(read.sampleRate, track.sampleRate);
    EXPECT_TRUE(SameSamples(read.channels, track.channels)); // 32-bit float is lossless for float samples
  }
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
      EXPECT_EQ(std::string(error.what()).rfind(path(name) + ": ", 0), 0u) << error.what();
    }
  }
}

TEST_F(AudioFileTest, AFailedWriteLeavesNoFileBehind)
{
  // The second track's name makes its file impossible to create.
  const std::vector<AudioTrack> tracks = {Ramp("good", 1, 100, 48000.0),
                                          Ramp("missing-folder/bad", 1, 100, 48000.0)};
  EXPECT_THROW(WriteTracks(path("out"), tracks), HostRunError);
  EXPECT_FALSE(fs::exists(path("out"))) << "the folder made for the run stays";
}

TEST_F(AudioFileTest, HeadersAreHintsAndNoAudioIsKept)
{
  WriteTracks(path("in"), {Ramp("long", 2, 100000, 48000.0)});
  WriteForgedFlac(path("forged.flac"));
  // Nothing is reserved for the 2^36-1 frames its header claims; counted, it is damaged.
  ExpectDamaged(path("forged.flac"),
                ": damaged: its header claims 68719476735 frames, it holds 4800");
  const auto opened = OpenAudioTrack(path("in/long.wav"));
  EXPECT_EQ(opened->info().frames, 100000u);
  EXPECT_EQ(opened->heldBytes(), 0u);
}

// The reader shortens a WAV's or an AIFF's audio chunk to what the file holds, so only the
// header tells a cut-off file from a whole one.
TEST_F(AudioFileTest, AudioChunksClaimingMoreThanTheFileHoldsAreDamaged)
{
  struct Case
  {
    const char* name;
    ForgedWave wave;
    std::string message; // empty: read whole
  };
  const std::string claims = ": damaged: its header claims ";
  const std::string half = "48000 frames, it holds 24000";
  const Case cases[] = {
    {"whole.wav", {false, 16, 1, 96000, 96000}, ""},
    {"whole-rf64.wav", {true, 16, 2, 192000, 192000}, ""},
    {"cut-in-half.wav", {false, 24, 2, 288000, 143978}, claims + "48000 frames, it holds 23996"},
    {"short.wav", {false, 16, 2, 960000, 479979}, claims + "240000 frames, it holds 119994"},
    // The claim counts from where the audio starts, not from the start of the file.
    {"few-bytes-short.wav", {false, 16, 1, 96000, 95996}, claims + "48000 frames, it holds 47998"},
    {"eight-bit.wav", {false, 8, 1, 1ULL << 31, 48000}, claims + "2147483648 frames, it holds 48000"},
    {"huge.rf64", {true, 16, 1, 1ULL << 32, 96000}, claims + "2147483648 frames, it holds 48000"},
    // An odd-sized chunk is followed by a pad byte, and any number of chunks may come first.
    {"odd-list.wav", {false, 16, 1, 96000, 96000, 0, 7}, ""},
    {"odd-list-cut.wav", {false, 16, 1, 96000, 48000, 0, 7}, claims + half},
    {"many-chunks-cut.wav", {false, 16, 1, 96000, 48000, 5000}, claims + half},
  };
  for (const Case& c : cases)
  {
    c.wave.write(path(c.name));
    if (c.message.empty())
    {
      const auto frameBytes = static_cast<std::uint64_t>(c.wave.channels * c.wave.bitsPerSample / 8);
      EXPECT_EQ(ReadAudioTrack(path(c.name)).frames(), c.wave.heldBytes / frameBytes) << c.name;
      continue;
    }
    try
    {
      ReadAudioTrack(path(c.name));
      ADD_FAILURE() << c.name << " was accepted";
    }
    catch (const HostInputError& error)
    {
      EXPECT_EQ(error.what(), path(c.name) + c.message);
    }
  }
}

// Written by the library, each kind of file is read whole; cut in half it is damaged, its claim
// told in frames, or in bytes for an encoding without a fixed frame size. Written as ffmpeg or
// sox write it into a pipe, with placeholders for the lengths, it is read to its end, as the
// whole file.
TEST_F(AudioFileTest, CutOffFilesAreDamagedAndStreamedOnesReadToTheirEnd)
{
  struct Case
  {
    const char* name;
    int format;
    std::optional<PipeWriter> streamedBy;
    const char* told = "48000 frames, it holds ";
  };
  const Case cases[] = {
    {"ffmpeg16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, PipeWriter::kFfmpeg},
    {"ffmpeg24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, PipeWriter::kFfmpeg},
    {"ffmpeg-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, PipeWriter::kFfmpeg},
    {"sox16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, PipeWriter::kSox},
    {"sox24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, PipeWriter::kSox},
    {"sox-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, PipeWriter::kSox},
    {"ffmpeg.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, PipeWriter::kFfmpeg},
    {"sox.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, PipeWriter::kSox},
    {"sox-float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, PipeWriter::kSox},
    {"ffmpeg.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, PipeWriter::kFfmpeg},
    {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, std::nullopt, " bytes of audio, it holds "},
  };
  for (const Case& c : cases)
  {
    const std::string whole = path(c.name);
    WriteRamp(whole, c.format);
    const AudioTrack read = ReadAudioTrack(whole);
    if (c.streamedBy)
    {
      const std::string streamed = path(std::string("streamed-") + c.name);
      fs::copy_file(whole, streamed);
      LeaveLengthsAsWrittenIntoAPipe(streamed, *c.streamedBy);
      EXPECT_TRUE(SameSamples(ReadAudioTrack(streamed).channels, read.channels)) << c.name;
    }
    fs::resize_file(whole, fs::file_size(whole) / 2);
    try
    {
      ReadAudioTrack(whole);
      ADD_FAILURE() << c.name << " was accepted";
    }
    catch (const HostInputError& error)
    {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(whole + ": damaged: its header claims ", 0), 0u) << message;
      EXPECT_NE(message.find(c.told), std::string::npos) << message;
    }
  }
}

// An RF64 written into a pipe leaves placeholders in its ds64 chunk where its lengths belong:
// all ones, the largest signed value, or zeros as ffmpeg leaves them (its header forged here
// byte for byte). Each is read to its end, as the whole file is. The library cannot open an
// RF64 that gives its lengths nowhere, without a ds64 chunk; the refusal says so.
TEST_F(AudioFileTest, StreamedRF64IsReadToItsEnd)
{
  constexpr std::uint64_t kHeldBytes = 192000; // a second of 16-bit stereo
  const ForgedWave whole{true, 16, 2, kHeldBytes, kHeldBytes};
  whole.write(path("whole.rf64"));
  const AudioTrack expected = ReadAudioTrack(path("whole.rf64"));
  ASSERT_EQ(expected.frames(), 48000u);

  struct Case
  {
    const char* name;
    ForgedWave wave;
    std::string message; // empty: read whole
  };
  ForgedWave streamed = whole;
  streamed.claimedBytes = 0;
  const auto placeholder = [&](std::uint64_t value) {
    ForgedWave wave = streamed;
    wave.ds64Placeholder = value;
    return wave;
  };
  ForgedWave ffmpeg = placeholder(0);
  ffmpeg.software = "Lavf59.27.100";
  ForgedWave withoutDs64 = streamed;
  withoutDs64.ds64 = false;
  const Case cases[] = {
    {"all-ones.rf64", placeholder(0xFFFFFFFFFFFFFFFF), ""},
    {"largest-signed.rf64", placeholder(0x7FFFFFFFFFFFFFFF), ""},
    {"ffmpeg.rf64", ffmpeg, ""},
    {"no-ds64.rf64", withoutDs64,
     ": damaged: an RF64 file without the ds64 chunk that holds its lengths"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    c.wave.write(path(c.name));
    if (!c.message.empty())
    {
      ExpectDamaged(path(c.name), c.message);
      continue;
    }
    try
    {
      EXPECT_TRUE(SameSamples(ReadAudioTrack(path(c.name)).channels, expected.channels));
    }
    catch (const HostInputError& error)
    {
      ADD_FAILURE() << error.what();
    }
  }
}

// An AIFF tells its length twice, and the reader believes only its sound chunk.
TEST_F(AudioFileTest, AiffWhoseFrameCountExceedsItsSoundIsDamaged)
{
  WriteRamp(path("long-comm.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  {
    // COMM's frame count: after the form (12), COMM's header (8) and its channel count (2).
    std::fstream file(path("long-comm.aiff"), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(22);
    const char frames[] = {0, 0, static_cast<char>(0xBB), static_cast<char>(0x81)}; // 48001
    file.write(frames, 4);
  }
  ExpectDamaged(path("long-comm.aiff"),
                ": damaged: its header claims 48001 frames, it holds 48000");
}

// Without a Xing header the reader guesses an MP3's length from its bit rate; what decodes is
// the track.
TEST_F(AudioFileTest, Mp3WithoutAXingHeaderIsReadAsItDecodes)
{
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* file = sf_open(path("with-xing.mp3").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  int constant = SF_BITRATE_MODE_CONSTANT;
  sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof(constant));
  const std::vector<float> ramp = Ramp("ramp", 1, 132300, 44100.0).channels[0];
  sf_writef_float(file, ramp.data(), 132300);
  sf_close(file);
  // The first frame holds the Xing header: 144 bytes per kbit/s of its rate, at 44.1 kHz, and
  // its padding byte.
  const std::string bytes = ReadText(path("with-xing.mp3"));
  constexpr int kKilobits[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  const auto header = static_cast<unsigned char>(bytes[2]);
  const std::size_t firstFrame = 144 * 1000 * kKilobits[header >> 4] / 44100 + ((header >> 1) & 1);
  std::ofstream(path("no-xing.mp3"), std::ios::binary) << bytes.substr(firstFrame);

  SF_INFO guessed{};
  sf_close(sf_open(path("no-xing.mp3").c_str(), SFM_READ, &guessed));
  const AudioTrack track = ReadAudioTrack(path("no-xing.mp3"));
  EXPECT_NE(static_cast<std::size_t>(guessed.frames), track.frames()) << "the guess is off";
  EXPECT_GT(track.frames(), 131000u);
}

// The check follows links: a link to a pipe is refused, a link to a file is read as the file.
TEST_F(AudioFileTest, OnlyRegularFilesAreRead)
{
  ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
  fs::create_directory(path("folder.wav"));
  fs::create_symlink(path("pipe.wav"), path("link-to-pipe.wav"));
  WriteTracks(mDir.string(), {Ramp("file", 1, 100, 48000.0)});
  fs::create_symlink(path("file.wav"), path("link-to-file.wav"));
  EXPECT_EQ(ReadAudioTrack(path("link-to-file.wav")).frames(), 100u);
  for (const char* name : {"pipe.wav", "folder.wav", "link-to-pipe.wav"})
  {
    try
    {
      ReadAudioTrack(path(name));
      ADD_FAILURE() << name << " was accepted";
    }
    catch (const HostInputError& error)
    {
      EXPECT_EQ(error.what(), path(name) + ": not a regular file");
    }
  }
}

TEST_F(AudioFileTest, NamesThatAreNotUTF8AreShownWithReplacementCharacters)
{
  WriteTracks(mDir.string(), {Ramp("v\xE9", 1, 100, 48000.0)});
  const AudioTrack track = ReadAudioTrack(path("v\xE9.wav"));
  EXPECT_EQ(track.name, "v\xEF\xBF\xBD");
  EXPECT_EQ(track.file, path("v\xEF\xBF\xBD.wav"));
}

TEST_F(AudioFileTest, AFullDiskIsARunFailure)
{
  EXPECT_THROW(WriteWaveFile("/dev/full", Ramp("full", 2, 200000, 48000.0)), HostRunError);
}

// A path takes PATH_MAX bytes with its terminator: a report path one byte shorter is written,
// one of PATH_MAX bytes is refused before anything is played.
TEST_F(AudioFileTest, DestinationPathsUpToTheLongestTheFolderTakesAreWritten)
{
  const auto longest = static_cast<std::size_t>(pathconf(mDir.c_str(), _PC_PATH_MAX));
  const auto longestName = static_cast<std::size_t>(pathconf(mDir.c_str(), _PC_NAME_MAX));
  // Folders deep enough that the name left to reach the longest path fits, with room for the
  // temporary name written beside it.
  fs::path folder = mDir;
  while (folder.string().size() + 1 + longestName < longest)
    folder /= std::string(std::min<std::size_t>(200, longest - folder.string().size() - 100), 'd');
  fs::create_directories(folder);
  const std::size_t room = longest - folder.string().size() - 1;
  ASSERT_LE(room, longestName);
  ASSERT_GT(room, 64u);

  const std::string fits = (folder / std::string(room - 1, 'r')).string();
  {
    RunOutputs outputs("", {}, fits);
    outputs.writeReport("report");
    outputs.commit();
  }
  EXPECT_EQ(ReadText(fits), "report");
  const std::string tooLong = (folder / std::string(room, 'r')).string();
  try
  {
    RunOutputs outputs("", {}, tooLong);
    ADD_FAILURE() << "a path of " << tooLong.size() << " bytes was taken";
  }
  catch (const HostInputError& error)
  {
    EXPECT_EQ(error.what(), tooLong + ": File name too long");
  }
}

TEST_F(AudioFileTest, OutputsAppearTogetherOrLeaveEverythingAsItWas)
{
  std::ofstream(path("report.json")) << "old report";
  std::ofstream(path("out-keep")) << "";
  {
    // Not committed: the report keeps its old text and the folder made for the run goes.
    RunOutputs outputs(path("new/out"), {"a"}, path("report.json"));
    outputs.writeTrack(0, Ramp("a", 1, 100, 48000.0));
    outputs.writeReport("new report");
  }
  EXPECT_FALSE(fs::exists(path("new")));
  EXPECT_EQ(ReadText(path("report.json")), "old report");
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator{}), 2);

  {
    RunOutputs outputs(path("out"), {"a", "b"}, path("report.json"));
    outputs.writeTrack(0, Ramp("a", 1, 100, 48000.0));
    outputs.writeReport("new report");
    EXPECT_THROW(outputs.commit(), HostRunError) << "track b was never written";
  }
  EXPECT_EQ(ReadText(path("report.json")), "old report");
  EXPECT_FALSE(fs::exists(path("out")));

  {
    RunOutputs outputs(path("out"), {"a"}, path("report.json"));
    outputs.writeTrack(0, Ramp("a", 1, 100, 48000.0));
    outputs.writeReport("new report");
    outputs.commit();
  }
  EXPECT_EQ(ReadText(path("report.json")), "new report");
  EXPECT_EQ(ReadAudioTrack(path("out/a.wav")).frames(), 100u);
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator{}), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator{}), 1);
}
