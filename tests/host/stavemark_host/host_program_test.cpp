// stavemark-host as a user runs it: the demo, given files, the report and the outputs, and the
// one-line errors for bad input.

#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "host/tracks/session_memory.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/start_host.h"
#include "tests/host/write_tracks.h"
#include "tests/scratch_folder.h"

#include "tests/host/forged_flac.h"
#include "tests/host/forged_wave.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

struct ProgramRun
{
  int exitStatus = -1;
  std::string out;
  std::string err;
  double seconds = 0.0;
};

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

class HostProgramTest : public ::testing::Test
{
protected:
  void SetUp() override { fs::create_directory(mDir); }

  // `wrapper`, when given, runs the host: it receives the program and its arguments. Its
  // output is captured beside mDir, which holds only what the host is given and writes.
  ProgramRun run(const std::string& arguments, const std::string& wrapper = "") const
  {
    const fs::path out = mScratch.path() / "stdout.txt";
    const fs::path err = mScratch.path() / "stderr.txt";
    const std::string command = wrapper + std::string(STAVEMARK_HOST_PROGRAM) + " " + arguments +
                                " >" + out.string() + " 2>" + err.string();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    ProgramRun result;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    result.seconds = std::chrono::duration<double>(elapsed).count();
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  std::string path(const std::string& name) const { return (mDir / name).string(); }

  const ScratchFolder mScratch{"stavemark-host"};
  const fs::path mDir = mScratch.path() / "files";
};

AudioTrack Constant(const std::string& name, double rate, std::size_t frames, float value)
{
  AudioTrack track;
  track.name = name;
  track.sampleRate = rate;
  track.channels.assign(1, std::vector<float>(frames, value));
  return track;
}

// The audio of these tracks, 4 bytes a sample.
std::uint64_t AudioBytes(const std::vector<AudioTrack>& tracks)
{
  std::uint64_t bytes = 0;
  for (const AudioTrack& track : tracks)
    bytes += track.frames() * track.channels.size() * sizeof(float);
  return bytes;
}

// What the instances of a session of these tracks hold: see SessionMemoryBytes.
std::uint64_t CapturedBytes(const std::vector<AudioTrack>& tracks)
{
  std::uint64_t bytes = kConcurrentAnalyses * kAnalysisWorkingBytes;
  for (const AudioTrack& track : tracks)
    bytes += CapturedFrames(track.frames()) * track.channels.size() * sizeof(float);
  return bytes;
}

// Writes `loud` followed by `silentSeconds` of silence, as a FLAC (where silence takes next to
// no room), a chunk at a time.
void WriteWithSilence(const std::string& path, const AudioTrack& loud, double silentSeconds)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(loud.sampleRate);
  info.channels = static_cast<int>(loud.channels.size());
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (std::size_t f = 0; f < loud.frames(); ++f)
    for (const auto& channel : loud.channels)
      interleaved.push_back(channel[f]);
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(loud.frames()));
  constexpr sf_count_t kChunk = 65536;
  const std::vector<float> silence(kChunk * loud.channels.size(), 0.0f);
  auto left = static_cast<sf_count_t>(silentSeconds * loud.sampleRate);
  for (; left > 0; left -= kChunk)
    sf_writef_float(file, silence.data(), std::min(left, kChunk));
  sf_close(file);
}

// Runs the host with its output discarded; returns its exit status and its peak resident
// memory in bytes.
std::pair<int, std::uint64_t> RunMeasuringMemory(std::vector<std::string> arguments)
{
  const pid_t child = StartHost(std::move(arguments), "/dev/null", "/dev/null");
  if (child < 0)
    return {-1, 0};
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          static_cast<std::uint64_t>(usage.ru_maxrss) * 1024};
}

void ExpectDocument(const nlohmann::json& document, const std::vector<std::string>& names)
{
  const auto& instances = document.at("instances");
  ASSERT_EQ(instances.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
  {
    const auto& instance = instances[i];
    EXPECT_EQ(instance.at("name"), names[i]);
    for (const char* key : {"logID", "groupID", "linked", "ready", "applied", "resetting", "sourceHint",
                            "trackType", "preset", "trackName", "learnState", "captured", "playback",
                            "effectiveGain", "targetGain", "analysisLUFS", "lastReason"})
      EXPECT_TRUE(instance.at("status").contains(key)) << key;
    EXPECT_EQ(instance.at("status").at("trackName"), names[i]);
    EXPECT_TRUE(instance.at("status").at("applied").get<bool>());
    EXPECT_TRUE(instance.at("state").at("stavemark").at("ready").get<bool>());
    EXPECT_EQ(instance.at("state").at("params").size(), 19u);
  }
}
} // namespace

TEST_F(HostProgramTest, DemoWithOutputsAndReport)
{
  const ProgramRun result = run("--out " + path("out") + " --report " + path("report.json"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("\ntrack  detected  "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[Stavemark] group 1 readiness: 4/4 instances"), std::string::npos);

  const nlohmann::json document = nlohmann::json::parse(ReadFile(path("report.json")));
  ExpectDocument(document, {"kick", "snare", "bass", "voice"});
  for (const auto& instance : document.at("instances"))
    EXPECT_TRUE(instance.at("file").is_null());

  const auto demo = SynthesizeDemoTracks();
  for (std::size_t i = 0; i < demo.size(); ++i)
  {
    SF_INFO info{};
    SNDFILE* file = sf_open(path("out/" + demo[i].name + ".wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << demo[i].name;
    sf_close(file);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, static_cast<int>(demo[i].channels.size()));
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(demo[i].frames()));
    // The rendered track carries the applied gain.
    const double gain = document.at("instances")[i].at("status").at("targetGain").get<double>();
    const AudioTrack rendered = ReadAudioTrack(path("out/" + demo[i].name + ".wav"));
    const std::size_t peak = static_cast<std::size_t>(
      std::max_element(demo[i].channels[0].begin(), demo[i].channels[0].end()) - demo[i].channels[0].begin());
    EXPECT_NEAR(rendered.channels[0][peak] / demo[i].channels[0][peak], std::pow(10.0, gain / 20.0), 1e-3);
  }
}

TEST_F(HostProgramTest, GivenFilesWithTypesAndReportOnStandardOutput)
{
  auto tracks = SynthesizeDemoTracks(44100.0, 6.0);
  tracks.erase(tracks.begin()); // the kick has too little audio in 6 s to learn from
  WriteTracks(mDir.string(), tracks);
  const ProgramRun result = run("--type bass=3 --group 5 --preset 2 --block 256 --report - " +
                                path("snare.wav") + " " + path("bass.wav") + " " + path("voice.wav"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out); // nothing else on stdout
  ExpectDocument(document, {"snare", "bass", "voice"});
  EXPECT_EQ(document.at("instances")[0].at("file"), path("snare.wav"));
  EXPECT_EQ(document.at("instances")[1].at("status").at("trackType"), 3);
  for (const auto& instance : document.at("instances"))
  {
    EXPECT_EQ(instance.at("status").at("groupID"), 5);
    EXPECT_EQ(instance.at("status").at("preset"), 2);
  }
  EXPECT_NE(result.err.find("\ntrack  detected  "), std::string::npos) << "the table goes to stderr";
}

TEST_F(HostProgramTest, BadInputIsOneLineNamingTheFileAndChangesNothing)
{
  // Tracks long enough that playing them at the host's 16 times real time takes far longer than
  // a busy machine needs to start the host and scan them.
  constexpr std::size_t kLongTrackSeconds = 600;
  constexpr double kPlayedSeconds = 0.8 * kLongTrackSeconds / 16.0;
  {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 3;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path("surround.wav").c_str(), SFM_WRITE, &info);
    std::array<short, 300> frames{};
    sf_writef_short(file, frames.data(), 100);
    sf_close(file);
  }
  WriteForgedFlac(path("forged.flac"));
  const auto demo = SynthesizeDemoTracks(48000.0, 3.0);
  WriteTracks(mDir.string(), demo);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  WriteTracks(mDir.string(), {Constant("one-hertz", 1.0, 10, 0.5f),
                              Constant("400k", 400000.0, 400000, 0.5f),
                              Constant("silent", 8000.0, kLongTrackSeconds * 8000, 0.0f),
                              Constant("nan", 8000.0, kLongTrackSeconds * 8000, nan)});
  ForgedWave{false, 24, 2, 576000, 288000}.write(path("cut.wav"));
  ForgedWave{true, 16, 1, 1ULL << 32, 96000}.write(path("huge.rf64"));
  ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
  // A name without an extension, as long as a name may be: its output's name is longer.
  const std::string longest(255, 'b');
  fs::copy_file(path("bass.wav"), path(longest));
  const std::string tooLong(256, 'r');
  fs::create_directories(path("folder"));
  fs::create_directories(path("taken/bass.wav"));
  std::ofstream(path("taken/old.wav")) << "kept";
  std::ofstream(path("report.json")) << R"({"instances":[]})"; // an earlier run's
  fs::create_directory_symlink(mDir, path("link-to-files"));
  fs::create_symlink(path("bass.wav"), path("link-to-bass.wav"));

  const std::string outputs = " --out " + path("out") + " --report " + path("report.json");
  const std::string bass = " " + path("bass.wav");
  const std::string rates = " Hz; tracks from 8000 to 384000 Hz";
  const std::string tooLittle = ": less than 0.5 s of audio above the learn threshold";
  const std::string taken = ": the name is taken by a folder";
  const std::string replaces = ": would replace the track " + path("bass.wav");
  const std::vector<std::pair<std::string, std::string>> cases = {
    {path("forged.flac") + outputs,
     path("forged.flac") + ": damaged: its header claims 68719476735 frames"},
    {path("cut.wav") + outputs,
     path("cut.wav") + ": damaged: its header claims 96000 frames, it holds 48000"},
    {path("huge.rf64") + outputs,
     path("huge.rf64") + ": damaged: its header claims 2147483648 frames"},
    {path("pipe.wav") + outputs, path("pipe.wav") + ": not a regular file"},
    {"--out " + path("out") + " " + path(longest),
     path("out/" + longest + ".wav") + ": File name too long"},
    {"--report " + path(tooLong) + bass, path(tooLong) + ": File name too long"},
    {"--report " + path(tooLong + "/report.json") + bass,
     path(tooLong + "/report.json") + ": File name too long"},
    {"--out " + path(tooLong) + bass,
     path(tooLong) + ": cannot be used as the output folder (File name too long)"},
    // The missing first level is made, then removed again.
    {"--out " + path("new/" + tooLong) + bass,
     path("new/" + tooLong) + ": cannot be used as the output folder (File name too long)"},
    {path("one-hertz.wav") + outputs, path("one-hertz.wav") + ": sample rate 1" + rates},
    {path("400k.wav") + outputs, path("400k.wav") + ": sample rate 400000" + rates},
    {"--report " + path("folder") + " --out " + path("out") + bass, path("folder") + taken},
    {"--out " + path("taken") + bass, path("taken/bass.wav") + taken},
    {"--out " + path("bass.wav") + bass,
     path("bass.wav") + ": cannot be used as the output folder"},
    // A run never writes over its tracks, however the destination is spelt, nor writes two of
    // its files to one place, nor puts its report over a file that is not a report.
    {"--out " + path(".") + bass, path("./bass.wav") + replaces},
    {"--out " + path("folder/..") + bass, path("folder/../bass.wav") + replaces},
    {"--out " + path("link-to-files") + bass, path("link-to-files/bass.wav") + replaces},
    {"--report " + path("link-to-bass.wav") + bass, path("link-to-bass.wav") + replaces},
    {"--report " + path("bass.wav") + bass, path("bass.wav") + replaces},
    {"--report " + path("kick.wav") + bass,
     path("kick.wav") + ": would replace a file that is not a report"},
    {"--out " + path("out") + " --report " + path("out/bass.wav") + bass,
     path("out/bass.wav") + ": the output of \"bass\" and the report would be the same file"},
    {"--out ''" + bass, "--out: expected a folder, got \"\""},
    {"--report ''" + bass, "--report: expected a file name or -, got \"\""},
    // Found by a scan before anything plays, though playing them would take over half a minute.
    {path("silent.wav") + outputs, path("silent.wav") + tooLittle},
    {path("nan.wav") + outputs, path("nan.wav") + tooLittle},
    {bass + " " + path("surround.wav") + outputs, path("surround.wav") + ": 3 channels"},
    {path("bass.wav") + " " + path("missing.wav") + outputs, path("missing.wav") + ": "},
    {"--type snare=2" + bass + outputs, "--type snare: no track"},
    {path("bass.wav") + bass + outputs, path("bass.wav") + ": another track"},
    {"--group 9" + bass + outputs, "--group: "},
    {"--plugin " + path("bass.wav") + bass + outputs, path("bass.wav") + ": cannot load"},
  };
  const FolderFingerprint before = TakeFingerprint(mDir);
  for (const auto& [arguments, message] : cases)
  {
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 2) << arguments;
    EXPECT_EQ(result.err.rfind("stavemark-host: " + message, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LT(result.seconds, kPlayedSeconds) << arguments << ": not found before playing";
    EXPECT_TRUE(FolderUnchanged(mDir, before)) << arguments;
  }
}

TEST_F(HostProgramTest, FileSystemsThatRefuseWritesLeaveThingsAsTheyWere)
{
  WriteTracks(mDir.string(), SynthesizeDemoTracks(48000.0, 3.0));
  fs::create_directories(path("locked"));
  std::ofstream(path("locked/old.wav")) << "kept";
  const std::string tracks = " " + path("bass.wav") + " " + path("voice.wav");
  // As root a folder's mode bits do not stop a write, so the folder is made read-only, or full,
  // by mounting over it in a mount namespace of the run's own.
  const bool root = geteuid() == 0;
  if (root && std::system("unshare --mount true 2>/dev/null") != 0)
    GTEST_SKIP() << "running as root without mount namespaces: a read-only folder cannot be made";
  const std::string mountOverLocked =
    "unshare --mount sh -c 'mount %s \"$0\" && exec \"$@\"' " + path("locked") + " ";
  const auto wrapper = [&](const char* options) {
    std::string text = mountOverLocked;
    text.replace(text.find("%s"), 2, options);
    return text;
  };
  struct Case
  {
    std::string wrapper;
    int exitStatus;
    std::string message;
  };
  std::vector<Case> cases = {
    {root ? wrapper("--bind -o ro \"$0\"") : std::string(), 2,
     path("locked") + ": cannot write into this folder"},
  };
  // The tracks are written as they render, side by side: whichever fills the disk is named.
  if (root)
    cases.push_back({wrapper("-t tmpfs -o size=64k none"), 1,
                     ".wav: System error : No space left on device"});
  else
    fs::permissions(path("locked"), fs::perms::owner_write, fs::perm_options::remove);

  const FolderFingerprint before = TakeFingerprint(mDir);
  for (const Case& test : cases)
  {
    const ProgramRun result = run("--out " + path("locked") + tracks, test.wrapper);
    EXPECT_EQ(result.exitStatus, test.exitStatus) << result.err;
    EXPECT_EQ(result.err.rfind("stavemark-host: " + path("locked"), 0), 0u) << result.err;
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(FolderUnchanged(mDir, before));
  }
  fs::permissions(path("locked"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(HostProgramTest, NamesThatAreNotUTF8AreShownAndStoredWithReplacementCharacters)
{
  auto tracks = SynthesizeDemoTracks(48000.0, 3.0);
  tracks[2].name = "v\xE9";
  WriteTracks(mDir.string(), {tracks[2], tracks[3]});
  const ProgramRun result = run("--out " + path("out") + " --report " + path("report.json") + " " +
                                path("v\xE9.wav") + " " + path("voice.wav"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string shown = "v\xEF\xBF\xBD";
  EXPECT_NE(result.out.find("\n" + shown + "     "), std::string::npos) << result.out;
  const nlohmann::json document = nlohmann::json::parse(ReadFile(path("report.json")));
  EXPECT_EQ(document.at("instances")[0].at("name"), shown);
  EXPECT_EQ(document.at("instances")[0].at("file"), path(shown + ".wav"));
  EXPECT_EQ(ReadAudioTrack(path("out/" + shown + ".wav")).frames(), tracks[2].frames());
}

// Outputs are written under temporary names that fit wherever their destinations fit.
TEST_F(HostProgramTest, OutputsWithTheLongestNamesAreWritten)
{
  auto tracks = SynthesizeDemoTracks(48000.0, 3.0);
  tracks[2].name = std::string(250, 'v'); // its file's name, with ".wav", is 254 long
  WriteTracks(mDir.string(), {tracks[2], tracks[3]});
  const std::string report(255, 'r');
  const ProgramRun result = run("--out " + path("out") + " --report " + path(report) + " " +
                                path(tracks[2].name + ".wav") + " " + path("voice.wav"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ReadAudioTrack(path("out/" + tracks[2].name + ".wav")).frames(), tracks[2].frames());
  EXPECT_EQ(nlohmann::json::parse(ReadFile(path(report))).at("instances").size(), 2u);
}

// A track the analysis cannot measure is bad input, reported at once: learning it again would
// end the same way. A track whose sound lies above the analysed bands cannot be learned either:
// it keeps its own level and the others are balanced without it.
TEST_F(HostProgramTest, TracksTheAnalysisCannotMeasureOrLearn)
{
  WriteTracks(mDir.string(), SynthesizeDemoTracks(48000.0, 10.0));
  struct Case
  {
    const char* name;
    double amplitude;
    double hertz;
    int exitStatus;
    std::string message;
  };
  const Case cases[] = {
    // Float tracks far above full scale: the engine refuses the analysis of such a track.
    {"hot", 125.0, 110.0, 2, ": the analysis cannot measure it (peak +41.9 dBFS)"},
    {"hot", 3e38, 110.0, 2, ": the analysis cannot measure it (peak +769.5 dBFS)"},
    {"hats", 0.3, 12000.0, 0,
     ": left at its own level: its sound lies above 6.4 kHz, the highest band the analysis "
     "learns from, so it has no reference band; the other tracks are balanced without it"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name + std::string(" at ") + std::to_string(c.amplitude));
    AudioTrack track = Constant(c.name, 48000.0, 10 * 48000, 0.0f);
    for (std::size_t i = 0; i < track.frames(); ++i)
    {
      const double phase = 2.0 * M_PI * c.hertz * static_cast<double>(i) / 48000.0;
      track.channels[0][i] = static_cast<float>(c.amplitude * std::sin(phase));
    }
    WriteTracks(mDir.string(), {track});
    const std::string file = path(c.name + std::string(".wav"));
    const FolderFingerprint before = TakeFingerprint(mDir);
    const ProgramRun result = run("--out " + path("out") + " " + file + " " + path("bass.wav"));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.err, "stavemark-host: " + file + c.message + "\n");
    if (c.exitStatus != 0)
    {
      // Well within the 40 s the host would otherwise wait for two analyses.
      EXPECT_LT(result.seconds, 20.0);
      EXPECT_TRUE(FolderUnchanged(mDir, before));
      continue;
    }
    const auto row = [&](const std::string& name) {
      const std::size_t start = result.out.find("\n" + name + " ") + 1;
      return result.out.substr(start, result.out.find('\n', start) - start);
    };
    EXPECT_TRUE(row("hats").ends_with("+0.0  no reference band")) << result.out;
    EXPECT_TRUE(row("bass").ends_with("applied")) << result.out;
    const AudioTrack kept = ReadAudioTrack(path("out/hats.wav"));
    ASSERT_EQ(kept.frames(), track.frames());
    for (std::size_t i = 0; i < track.frames(); ++i)
      ASSERT_NEAR(kept.channels[0][i], track.channels[0][i], 1e-6) << i;
  }
}

// The host reads its tracks as they play: a track ten times as long, its audio past the first
// seconds below the learn threshold, so that the captures are the same, takes no more memory.
// Held decoded, the longer track would take 104 MB more. (At higher rates the captures let the
// host play no more bytes a second, and at lower ones it plays fewer.)
TEST_F(HostProgramTest, MemoryDoesNotGrowWithTheTracksLengthBeyondTheCaptures)
{
  constexpr double kRate = 96000.0;
  const AudioTrack voice = SynthesizeDemoTracks(kRate, 4.0)[3];
  fs::create_directories(path("short"));
  fs::create_directories(path("long"));
  WriteWithSilence(path("short/voice.flac"), voice, 11.0);
  WriteWithSilence(path("long/voice.flac"), voice, 146.0);
  const std::uint64_t lengthBytes = static_cast<std::uint64_t>(135.0 * kRate) * 2 * sizeof(float);

  std::map<std::string, std::uint64_t> peaks;
  std::map<std::string, double> captured;
  for (const std::string length : {"short", "long"})
  {
    const std::string report = path(length + ".json");
    const auto [exitStatus, peak] =
      RunMeasuringMemory({"--report", report, path(length + "/voice.flac")});
    ASSERT_EQ(exitStatus, 0) << length;
    peaks[length] = peak;
    const auto status = nlohmann::json::parse(ReadFile(report)).at("instances")[0].at("status");
    captured[length] = status.at("captured").get<double>();
  }
  EXPECT_EQ(captured["long"], captured["short"]);
  EXPECT_LT(peaks["long"], peaks["short"] + lengthBytes / 4)
    << "short: " << peaks["short"] << " bytes, long: " << peaks["long"] << " bytes";
}

// Before anything plays, the host adds up what the instances will hold and refuses a session
// that does not fit in the memory available (set here as the tests may), with nothing written.
TEST_F(HostProgramTest, ASessionThatDoesNotFitInMemoryIsRefusedBeforeItPlays)
{
  const auto files = SynthesizeDemoTracks(48000.0, 3.0);
  WriteTracks(mDir.string(), files);
  const std::vector<AudioTrack> given = {files[2], files[3]};
  const std::string tracks = " " + path("bass.wav") + " " + path("voice.wav");
  // The demo's synthesised tracks are held in memory beside their captures.
  const auto demo = SynthesizeDemoTracks();
  const std::uint64_t demoBytes = CapturedBytes(demo) + AudioBytes(demo);
  struct Case
  {
    std::string tracks;
    std::uint64_t needed;
    std::uint64_t limit;
    int exitStatus;
  };
  const Case cases[] = {
    {tracks, CapturedBytes(given), CapturedBytes(given) - 1, 2},
    {tracks, CapturedBytes(given), CapturedBytes(given), 0},
    {"", demoBytes, demoBytes - 1, 2},
  };
  const auto amount = [](std::uint64_t bytes) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / 1e6);
    return std::string(text.data());
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    const FolderFingerprint before = TakeFingerprint(mDir);
    const std::string limit = "env " + std::string(kMemoryLimitVariable) + "=" +
                              std::to_string(c.limit) + " ";
    const ProgramRun result =
      run("--out " + path("out") + " --report " + path("report.json") + c.tracks, limit);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    if (c.exitStatus == 0)
    {
      EXPECT_TRUE(fs::exists(path("out/voice.wav")));
      fs::remove_all(path("out"));
      fs::remove(path("report.json"));
      continue;
    }
    EXPECT_EQ(result.err, "stavemark-host: the session needs " + amount(c.needed) +
                            " of memory to capture its tracks, and " + amount(c.limit) +
                            " is available\n");
    EXPECT_LT(result.seconds, 10.0) << "refused before it plays";
    EXPECT_TRUE(FolderUnchanged(mDir, before));
  }
}
