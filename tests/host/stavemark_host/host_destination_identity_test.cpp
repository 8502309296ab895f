// stavemark-host writes into the folders it checked, whatever their paths lead to later, and
// takes two spellings of one folder for one folder.

#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/start_host.h"
#include "tests/host/write_tracks.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Long enough that the analysis is still running when the test sees it has begun.
constexpr double kTrackSeconds = 60.0;
constexpr auto kTimeout = std::chrono::minutes(3);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
const char* const kTrackNames[] = {"kick", "snare", "bass", "voice"};

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

std::vector<std::string> TrackPaths(const fs::path& folder)
{
  std::vector<std::string> paths;
  for (const char* name : kTrackNames)
    paths.push_back((folder / (std::string(name) + ".wav")).string());
  return paths;
}

// The host's exit status once it ends, or -1 when a signal ended it or it did not end in time
// (then it is killed).
int WaitForExit(pid_t child)
{
  int status = 0;
  const auto deadline = Clock::now() + kTimeout;
  while (waitpid(child, &status, WNOHANG) == 0)
  {
    if (Clock::now() > deadline)
    {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HostDestinationIdentityTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fs::create_directory(mSource);
    WriteTracks(mSource.string(), SynthesizeDemoTracks(48000.0, kTrackSeconds));
  }

  const ScratchFolder mScratch{"stavemark-host-identity"};
  const fs::path mSource = mScratch.path() / "src";
  const fs::path mOut = mScratch.path() / "stdout.txt";
  const fs::path mErr = mScratch.path() / "stderr.txt";
};

struct StandIn
{
  const char* name;
  // Puts something else at the output folder's path, given the tracks' folder.
  void (*make)(const fs::path& outDir, const fs::path& source);
};

void PrintTo(const StandIn& row, std::ostream* out)
{
  *out << row.name;
}

class HostFolderSwapTest : public HostDestinationIdentityTest,
                           public ::testing::WithParamInterface<StandIn>
{
};

// The output folder renamed while the run goes, and something else put at its path: the run
// fails, and neither the folder it checked nor what now stands at its path gets anything.
TEST_P(HostFolderSwapTest, AnOutputFolderReplacedDuringTheRunLeavesEveryFileAsItWas)
{
  const FolderFingerprint before = TakeFingerprint(mSource);
  const fs::path outDir = mScratch.path() / "o";
  const fs::path moved = mScratch.path() / "o.moved";
  std::vector<std::string> arguments = {"--out", outDir.string()};
  for (const std::string& track : TrackPaths(mSource))
    arguments.push_back(track);
  const pid_t child = StartHost(arguments, mOut, mErr);
  ASSERT_GT(child, 0);

  // Once the transport stopped, the analysis runs and nothing has been rendered yet.
  bool reached = false;
  int status = 0;
  const auto deadline = Clock::now() + kTimeout;
  while (!reached && Clock::now() < deadline && waitpid(child, &status, WNOHANG) == 0)
  {
    reached = ReadFile(mOut).find("transport Stop; offline analysis") != std::string::npos;
    if (!reached)
      std::this_thread::sleep_for(kPollInterval);
  }
  FolderFingerprint standIn;
  if (reached)
  {
    fs::rename(outDir, moved);
    GetParam().make(outDir, mSource);
    standIn = TakeFingerprint(outDir);
  }
  const int exitStatus = reached ? WaitForExit(child) : -1;
  ASSERT_TRUE(reached) << "the host never reached its analysis; it wrote:\n"
                       << ReadFile(mOut) << ReadFile(mErr);

  EXPECT_EQ(exitStatus, 1);
  EXPECT_EQ(ReadFile(mErr), "stavemark-host: " + outDir.string() +
                              ": the output folder was moved or replaced during the run\n");
  EXPECT_TRUE(FolderUnchanged(mSource, before));
  EXPECT_TRUE(FolderUnchanged(moved, {}));
  ASSERT_TRUE(fs::exists(outDir)) << "what stood at the folder's path was removed";
  EXPECT_TRUE(FolderUnchanged(outDir, standIn));
}

INSTANTIATE_TEST_SUITE_P(
  StandIns, HostFolderSwapTest,
  ::testing::Values(StandIn{"LinkToTheTracks",
                            [](const fs::path& outDir, const fs::path& source) {
                              fs::create_directory_symlink(source, outDir);
                            }},
                    StandIn{"EmptyFolder",
                            [](const fs::path& outDir, const fs::path&) {
                              fs::create_directory(outDir);
                            }}),
  [](const auto& info) { return std::string(info.param.name); });

// A folder bound onto another is one folder: a report in it named as one of the outputs is
// refused before anything plays, as with any other spelling of that output.
TEST_F(HostDestinationIdentityTest, AReportInAFolderBoundOntoTheOutputFolderIsRefused)
{
  const std::string unshare = geteuid() == 0 ? "unshare --mount" : "unshare -rm";
  if (std::system((unshare + " true 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no mount namespace can be had here";
  const fs::path a = mScratch.path() / "a";
  const fs::path b = mScratch.path() / "b";
  fs::create_directory(a);
  fs::create_directory(b);
  const FolderFingerprint before = TakeFingerprint(mScratch.path());

  constexpr int kCannotMount = 77;
  std::string command = unshare + " sh -c 'mount --bind \"$1\" \"$2\" || exit " +
                        std::to_string(kCannotMount) + "; shift 2; exec \"$@\"' sh " +
                        a.string() + " " + b.string() + " " + STAVEMARK_HOST_PROGRAM +
                        " --out " + a.string() + " --report " + (b / "kick.wav").string();
  for (const std::string& track : TrackPaths(mSource))
    command += " " + track;
  command += " >" + mOut.string() + " 2>" + mErr.string();
  const int status = std::system(command.c_str());
  const std::string err = ReadFile(mErr);
  fs::remove(mOut);
  fs::remove(mErr);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
    GTEST_SKIP() << "a folder cannot be bound here: " << err;

  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_EQ(err, "stavemark-host: " + (b / "kick.wav").string() +
                   ": the output of \"kick\" and the report would be the same file\n");
  EXPECT_TRUE(FolderUnchanged(mScratch.path(), before));
}
} // namespace
