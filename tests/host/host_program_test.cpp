// stavemark-host as a user runs it: the demo, given files, the report and the outputs, and the
// one-line errors for bad input.

#include "host/audio_file.h"
#include "host/demo_tracks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

// What one run of the host left behind: its exit code, or -1 if it did not exit normally, and
// everything it wrote to standard output and standard error.
struct ProgramRun
{
  int exitStatus = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// Gives each test its own temporary directory for inputs, outputs and the captured streams, and
// runs the host program through the shell.
class HostProgramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Named after the current test so tests never share files, and cleared first so leftovers from
    // an earlier run cannot satisfy a check.
    mDir = fs::temp_directory_path() /
           ("stavemark-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  ProgramRun run(const std::string& arguments) const
  {
    const fs::path out = mDir / "stdout.txt";
    const fs::path err = mDir / "stderr.txt";
    // Arguments and paths are joined with single spaces and passed unquoted through the shell, so
    // each path must be one shell word. Both streams go to files that are read back once the
    // program ends.
    const std::string command = std::string(STAVEMARK_HOST_PROGRAM) + " " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    ProgramRun result;
    // std::system returns a wait status, and only a normal exit yields a code, so a crash reads as
    // -1 and never matches the 0 or 2 the tests expect.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  std::string path(const std::string& name) const { return (mDir / name).string(); }

  fs::path mDir;
};

void ExpectDocument(const nlohmann::json& document, const std::vector<std::string>& names)
{
  const auto& instances = document.at("instances");
  // An ASSERT in this void helper returns from it on a count mismatch, so the loop below never
  // indexes past the report's instances.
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
  // With the report written to a file, the table of detected tracks goes to standard output; in
  // the next test, with the report on standard output, it moves to standard error.
  EXPECT_NE(result.out.find("\ntrack  detected  "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("[Stavemark] group 1 readiness: 4/4 instances"), std::string::npos);

  const nlohmann::json document = nlohmann::json::parse(ReadFile(path("report.json")));
  ExpectDocument(document, {"kick", "snare", "bass", "voice"});
  for (const auto& instance : document.at("instances"))
    EXPECT_TRUE(instance.at("file").is_null());

  // Indexed in the same order as the report's instances, whose names were just checked as kick,
  // snare, bass and voice, so each file can be matched with its source track.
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
    // The index of channel 0's largest source sample, so the ratio below divides by a sample well
    // away from zero.
    const std::size_t peak = static_cast<std::size_t>(
      std::max_element(demo[i].channels[0].begin(), demo[i].channels[0].end()) - demo[i].channels[0].begin());
    // The output-to-input ratio must equal the dB gain as a linear factor; a target of -6 dB, for
    // instance, gives about 0.501.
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
  // Instance 1 is bass, the track given type 3 by --type bass=3.
  EXPECT_EQ(document.at("instances")[1].at("status").at("trackType"), 3);
  for (const auto& instance : document.at("instances"))
  {
    EXPECT_EQ(instance.at("status").at("groupID"), 5);
    EXPECT_EQ(instance.at("status").at("preset"), 2);
  }
  EXPECT_NE(result.err.find("\ntrack  detected  "), std::string::npos) << "the table goes to stderr";
}

TEST_F(HostProgramTest, BadInputIsOneLineNamingTheFileAndWritesNothing)
{
  {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 3;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path("surround.wav").c_str(), SFM_WRITE, &info);
    std::array<short, 300> frames{};
    // 300 shorts are 100 all-zero frames of 3 channels, a readable file that the host is expected
    // to reject for its channel count alone.
    sf_writef_short(file, frames.data(), 100);
    sf_close(file);
  }
  WriteTracks(mDir.string(), SynthesizeDemoTracks(48000.0, 1.0));
  const std::string outputs = " --out " + path("out") + " --report " + path("report.json");
  // Each case pairs the arguments with the start of the single error line expected. The outputs
  // are appended to every case so that each run can be checked to have written nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
    {path("kick.wav") + " " + path("surround.wav"), path("surround.wav") + ": 3 channels"},
    {path("kick.wav") + " " + path("missing.wav"), path("missing.wav") + ": "},
    {"--type snare=2 " + path("kick.wav"), "--type snare: no track"},
    {path("kick.wav") + " " + path("kick.wav"), path("kick.wav") + ": another track"},
    {"--group 9 " + path("kick.wav"), "--group: "},
    {"--plugin " + path("kick.wav") + " " + path("kick.wav"), path("kick.wav") + ": cannot load"},
  };
  for (const auto& [arguments, message] : cases)
  {
    const ProgramRun result = run(arguments + outputs);
    EXPECT_EQ(result.exitStatus, 2) << arguments;
    // rfind at position 0 matches only a prefix, so the error must begin with the program name and
    // then the message.
    EXPECT_EQ(result.err.rfind("stavemark-host: " + message, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(path("report.json")));
    // The out directory may exist as long as it stays empty.
    EXPECT_TRUE(!fs::exists(path("out")) || fs::is_empty(path("out")));
  }
}
