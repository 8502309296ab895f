// stavemark-host with its standard streams closed, full or leading nowhere: its own output never
// mixes with the plug-in's lines, and a run that cannot write its standard output fails before
// anything is moved into place, leaving the folders as they were.

#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/start_host.h"
#include "tests/host/write_tracks.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// How a case changes the host's standard output or error (files until then) before it starts.
// Returns a descriptor of the test's own to close once the host has started, or -1.
using StreamSetup = std::function<int(posix_spawn_file_actions_t&)>;

struct Ended
{
  int status = -1; // exit status, -1 when a signal ended the host
  std::string out;
  std::string err;
};

Ended RunHost(const std::vector<std::string>& arguments, const fs::path& scratch,
              const StreamSetup& setup)
{
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  int ownEnd = -1;
  const pid_t child = StartHost(arguments, out, err, [&](posix_spawn_file_actions_t& actions) {
    ownEnd = setup(actions);
  });
  if (ownEnd >= 0)
    close(ownEnd);
  Ended ended;
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child)
    return ended;
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.out = ReadFile(out);
  ended.err = ReadFile(err);
  return ended;
}

// The standard output the host is given, and how the run ends.
struct BrokenOutput
{
  const char* name;
  StreamSetup setup;
  int exitStatus;
  const char* line; // the whole of standard error
};

void PrintTo(const BrokenOutput& output, std::ostream* out)
{
  *out << output.name;
}

const BrokenOutput kBrokenOutputs[] = {
  {"Closed",
   [](posix_spawn_file_actions_t& actions) {
     posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
     return -1;
   },
   1, "stavemark-host: standard output: Bad file descriptor\n"},
  {"FullDevice",
   [](posix_spawn_file_actions_t& actions) {
     posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
     return -1;
   },
   1, "stavemark-host: standard output: No space left on device\n"},
  // The reader is gone before the host starts; the host ends as shells expect of a broken pipe.
  {"PipeWithoutReader",
   [](posix_spawn_file_actions_t& actions) {
     int ends[2] = {-1, -1};
     if (pipe(ends) != 0)
       return -1;
     close(ends[0]);
     posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
     return ends[1];
   },
   141, ""},
};

class HostStandardStreamsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fs::create_directory(mDir);
    WriteTracks(mDir.string(), SynthesizeDemoTracks());
    for (const char* name : {"kick", "snare", "bass", "voice"})
      mTracks.push_back((mDir / (std::string(name) + ".wav")).string());
  }

  std::vector<std::string> withTracks(std::vector<std::string> arguments) const
  {
    arguments.insert(arguments.end(), mTracks.begin(), mTracks.end());
    return arguments;
  }

  const ScratchFolder mScratch{"stavemark-host-streams"};
  const fs::path mDir = mScratch.path() / "files";
  std::vector<std::string> mTracks;
};

class HostBrokenOutputTest : public HostStandardStreamsTest,
                             public ::testing::WithParamInterface<BrokenOutput>
{
};

TEST_P(HostBrokenOutputTest, FailsBeforeAnythingIsMoved)
{
  const BrokenOutput& output = GetParam();
  // A previous run's outputs and report, which this run would replace.
  const fs::path outDir = mDir / "balanced";
  fs::create_directory(outDir);
  for (const char* name : {"kick", "snare", "bass", "voice"})
    std::ofstream((outDir / (std::string(name) + ".wav")).string()) << "previous " << name;
  std::ofstream((mDir / "report.json").string()) << R"({"instances": []})";
  const FolderFingerprint before = TakeFingerprint(mDir);

  const Ended ended = RunHost(
    withTracks({"--out", outDir.string(), "--report", (mDir / "report.json").string()}),
    mScratch.path(), output.setup);
  EXPECT_EQ(ended.status, output.exitStatus);
  EXPECT_EQ(ended.err, output.line);
  EXPECT_TRUE(FolderUnchanged(mDir, before));
}

INSTANTIATE_TEST_SUITE_P(StandardOutputs, HostBrokenOutputTest, ::testing::ValuesIn(kBrokenOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostStandardStreamsTest, ReportOnStandardOutputStaysJsonWithStandardErrorClosed)
{
  const Ended ended =
    RunHost(withTracks({"--report", "-"}), mScratch.path(),
            [](posix_spawn_file_actions_t& actions) {
              posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
              return -1;
            });
  ASSERT_EQ(ended.status, 0);
  const nlohmann::json report = nlohmann::json::parse(ended.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << "not JSON:\n" << ended.out.substr(0, 2000);
  EXPECT_EQ(report.at("instances").size(), mTracks.size());
}

TEST_F(HostStandardStreamsTest, TableReachesAWorkingStandardOutput)
{
  const fs::path outDir = mDir / "balanced";
  const Ended ended = RunHost(withTracks({"--out", outDir.string()}), mScratch.path(),
                              [](posix_spawn_file_actions_t&) { return -1; });
  ASSERT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("track  detected"), std::string::npos) << ended.out;
  EXPECT_NE(ended.out.find("\nvoice "), std::string::npos) << ended.out;
  EXPECT_TRUE(fs::is_regular_file(outDir / "voice.wav"));
}
} // namespace
