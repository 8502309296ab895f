// stavemark-host stopped by a signal part-way through a run: it says so on one line, exits with
// the status a shell reports for that signal, and leaves the folders it was given as they were.

#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/start_host.h"
#include "tests/host/write_tracks.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Long enough that no stage is over before the test sees it has begun, on a busy machine too.
constexpr double kTrackSeconds = 90.0;
constexpr auto kStageTimeout = std::chrono::minutes(3);
// Stopping waits at most for one idle tick and the instances' teardown.
constexpr auto kStopTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

bool HoldsPartialFile(const fs::path& folder)
{
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".partial")
      return true;
  return false;
}

// The host, started with its standard output and error going to files.
class RunningHost
{
public:
  RunningHost(std::vector<std::string> arguments, const fs::path& out, const fs::path& err)
    : mChild(StartHost(std::move(arguments), out, err))
  {
  }
  ~RunningHost()
  {
    if (running())
    {
      kill(mChild, SIGKILL);
      waitpid(mChild, &mStatus, 0);
    }
  }
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;

  bool started() const { return mChild > 0; }
  bool running()
  {
    if (mChild > 0 && !mEnded && waitpid(mChild, &mStatus, WNOHANG) == mChild)
      mEnded = true;
    return mChild > 0 && !mEnded;
  }
  // Waits until `reached` holds while the host still runs; false when it ended or time ran out.
  bool waitWhileRunning(const std::function<bool()>& reached, Clock::duration timeout)
  {
    const auto deadline = Clock::now() + timeout;
    while (running() && Clock::now() < deadline)
    {
      if (reached())
        return running();
      std::this_thread::sleep_for(kPollInterval);
    }
    return false;
  }
  void signal(int number) { kill(mChild, number); }
  // Waits until the host ends; false when it does not within the timeout.
  bool waitForExit(Clock::duration timeout)
  {
    return !waitWhileRunning([] { return false; }, timeout) && !running();
  }
  // Its exit status, or -1 when a signal ended it.
  int exitStatus() const { return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1; }

private:
  pid_t mChild = -1;
  int mStatus = 0;
  bool mEnded = false;
};

struct Stage
{
  const char* name;
  // Whether the run has reached the stage, from the output folder and the standard output.
  std::function<bool(const fs::path& outDir, const std::string& out)> reached;
};

struct Stop
{
  const char* name;
  int signal;
  int exitStatus;
};

void PrintTo(const Stage& stage, std::ostream* out)
{
  *out << stage.name;
}
void PrintTo(const Stop& stop, std::ostream* out)
{
  *out << stop.name;
}

class HostStopTest : public ::testing::TestWithParam<std::tuple<Stage, Stop>>
{
protected:
  const ScratchFolder mScratch{"stavemark-host-stop"};
  const fs::path mDir = mScratch.path() / "files";
};

TEST_P(HostStopTest, StopsCleanlyLeavingTheFoldersAsTheyWere)
{
  const auto& [stage, stop] = GetParam();
  fs::create_directory(mDir);
  WriteTracks(mDir.string(), SynthesizeDemoTracks(48000.0, kTrackSeconds));
  std::ofstream((mDir / "report.json").string()) << R"({"instances":[]})"; // an earlier run's
  const FolderFingerprint before = TakeFingerprint(mDir);

  const fs::path outDir = mDir / "new";
  const fs::path out = mScratch.path() / "stdout.txt";
  const fs::path err = mScratch.path() / "stderr.txt";
  std::vector<std::string> arguments = {"--out", outDir.string(), "--report",
                                        (mDir / "report.json").string()};
  for (const char* name : {"kick", "snare", "bass", "voice"})
    arguments.push_back((mDir / (std::string(name) + ".wav")).string());
  RunningHost host(arguments, out, err);
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.waitWhileRunning([&] { return stage.reached(outDir, ReadFile(out)); },
                                    kStageTimeout))
    << "the host never reached the stage; it wrote:\n" << ReadFile(out) << ReadFile(err);

  host.signal(stop.signal);
  ASSERT_TRUE(host.waitForExit(kStopTimeout)) << "the host did not stop";
  EXPECT_EQ(host.exitStatus(), stop.exitStatus);
  EXPECT_EQ(ReadFile(err), "stavemark-host: stopped\n");
  EXPECT_TRUE(FolderUnchanged(mDir, before));
}

// The instances log their capture while the transport plays, and their analysis once it stops.
const Stage kStages[] = {
  {"Playing",
   [](const fs::path&, const std::string& out) {
     return out.find("awaiting Stop") != std::string::npos;
   }},
  {"WaitingForTheAnalysis",
   [](const fs::path&, const std::string& out) {
     return out.find("offline analysis") != std::string::npos;
   }},
  {"Rendering", [](const fs::path& outDir, const std::string&) { return HoldsPartialFile(outDir); }},
};
// SIGHUP: the terminal the host ran in was closed.
const Stop kStops[] = {{"Sigint", SIGINT, 130}, {"Sigterm", SIGTERM, 143}, {"Sighup", SIGHUP, 129}};

INSTANTIATE_TEST_SUITE_P(
  StagesAndSignals, HostStopTest, ::testing::Combine(::testing::ValuesIn(kStages), ::testing::ValuesIn(kStops)),
  [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
  });
} // namespace
