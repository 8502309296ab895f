// What stavemark-host's report may replace: an earlier report or an empty file. Any other file,
// and a name that leads to a device, a pipe or the run's own standard output, is refused before
// anything plays, and left as it was.

#include "host/stavemark_host/report_destination.h"
#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/write_tracks.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

struct ProgramRun
{
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs the host through `wrapper` (empty, or a command that takes the program and its
// arguments), its output captured in files of the scratch folder.
ProgramRun RunHost(const fs::path& scratch, const std::string& arguments,
                   const std::string& wrapper = {})
{
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  const std::string command = wrapper + STAVEMARK_HOST_PROGRAM " " + arguments + " >" +
                              out.string() + " 2>" + err.string() + " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

constexpr const char* kReport = R"({"instances":[{"name":"bass","status":{}}]})";

} // namespace

TEST(ReportDestination, OnlyAReportOrAnEmptyFileIsReplaced)
{
  const ScratchFolder scratch("stavemark-report");
  const fs::path files = scratch.path() / "files";
  fs::create_directory(files);
  const auto path = [&](const std::string& name) { return (files / name).string(); };
  const auto demo = SynthesizeDemoTracks(48000.0, 3.0);
  WriteTracks(files.string(), {demo[0], demo[2]});
  std::ofstream(path("song.m4a"), std::ios::binary) << std::string("\0\0\0\x20" "ftypM4A ", 12)
                                                    << std::string(4000, '\x5a');
  std::ofstream(path("notes.txt")) << "call the studio on Monday\n";
  std::ofstream(path("other.json")) << R"({"tracks":[],"note":{"instances":[]}})";
  std::ofstream(path("truncated.json")) << R"({"instances":[)";
  std::ofstream(path("nul.json"), std::ios::binary) << kReport << std::string(1, '\0') << "x";
  // A report as long as a report may be, and one byte over.
  std::ofstream(path("longest.json")) << kReport
                                      << std::string(kMaxReportBytes - std::strlen(kReport), ' ');
  std::ofstream(path("too-long.json"))
    << kReport << std::string(kMaxReportBytes + 1 - std::strlen(kReport), ' ');
  std::ofstream(path("empty.json"));
  std::ofstream(path("previous.json")) << kReport;
  ASSERT_EQ(mkfifo(path("pipe.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", path("to-null.json"));
  fs::create_symlink("/proc/self/fd/1", path("to-stdout.json"));
  fs::create_directory_symlink(files, path("to-folder"));

  // As root the run could replace the system's own /dev/stdout: there it runs with /dev
  // read-only, in a mount namespace of its own.
  const bool root = geteuid() == 0;
  const bool privateDev = root && std::system("unshare --mount true 2>/dev/null") == 0;
  const std::string readOnlyDev =
    "unshare --mount sh -c 'mount --bind /dev /dev && mount -o remount,bind,ro /dev && "
    "exec \"$@\"' sh ";

  const std::string refused = ": would replace a file that is not a report";
  const std::string toStandardOutput = refused + " (for standard output, give --report -)";
  struct Case
  {
    std::string report;
    std::string line; // empty where the report is written
  };
  std::vector<Case> cases = {
    {path("kick.wav"), refused},
    {path("song.m4a"), refused},
    {path("notes.txt"), refused},
    {path("other.json"), refused},
    {path("truncated.json"), refused},
    {path("nul.json"), refused},
    {path("too-long.json"), refused},
    {path("pipe.json"), toStandardOutput},
    {path("to-null.json"), toStandardOutput},
    {path("to-stdout.json"), toStandardOutput},
    {path("to-folder"), toStandardOutput},
  };
  if (!root || privateDev)
    cases.push_back({"/dev/stdout", toStandardOutput});
  // Last, as they change the folder.
  for (const char* name : {"empty.json", "previous.json", "longest.json", "missing.json"})
    cases.push_back({path(name), ""});

  const FolderFingerprint before = TakeFingerprint(files);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.report);
    const bool system = c.report.starts_with("/dev/");
    const ProgramRun run = RunHost(scratch.path(), "--report " + c.report + " " + path("bass.wav"),
                                   system && root ? readOnlyDev : "");
    if (c.line.empty())
    {
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_TRUE(nlohmann::json::parse(ReadFile(c.report)).contains("instances"));
      continue;
    }
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "stavemark-host: " + c.report + c.line + "\n");
    EXPECT_EQ(run.out.find("Stavemark]"), std::string::npos) << "played: " << run.out;
    EXPECT_TRUE(FolderUnchanged(files, before));
  }
  EXPECT_EQ(fs::read_symlink("/dev/stdout"), "/proc/self/fd/1");
}

TEST(ReportDestination, ReportTextIsAnObjectWithInstances)
{
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const struct
  {
    std::string text;
    bool report;
  } cases[] = {
    {R"({"instances":[]})", true},
    {" \n{\"other\":1,\"instances\":{}}\n", true},
    {R"({"instances":)" + deep + "}", true},
    {R"([{"instances":[]}])", false},
    {R"({"a":{"instances":[]}})", false},
    {R"("instances")", false},
    {R"({"instances":[]} {})", false},
    {std::string(R"({"instances":[]})") + '\0', false},
    {"", false},
    {deep, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsReportText(c.text), c.report) << c.text.substr(0, 40);
}
