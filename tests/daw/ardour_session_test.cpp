// Debian's Ardour, run headless, hosts the built bundle as a mix engineer's session would: its
// scanner accepts it, and a session of three tracks learns, applies the group's gains, follows
// a renamed track, and comes back learned when it is reopened; a session that never rolled
// learns from an export alone.

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/scratch_folder.h"

namespace
{

namespace fs = std::filesystem;

struct CommandRun
{
  int status = -1;
  std::string output;
};

CommandRun RunCommand(const std::string& command)
{
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What Ardour runs with besides the user's home.
//
// Ardour 7.3 mixes buffers with AVX-512 routines on processors that have them, and its AVX-512
// mix writes up to 7 samples past the end of a destination that is 16- but not 64-byte aligned,
// as a plain allocation may be. An export mixes each master port into such a buffer of its own,
// so now and then it overwrote the next heap block and Ardour aborted (about one export in five on
// a loaded machine, with or without the plug-in). Ardour's own override of the processor features
// it found, ARDOUR_FPU_FLAGS, is given what every x86-64 processor has (flush-to-zero 1,
// denormals-are-zero 2, SSE 4, SSE2 8): Ardour then mixes with its SSE routines.
//
// The address-sanitizer build preloads the sanitizer's runtime; Ardour and the tools it starts
// leak at exit, so leak reports are off.
std::string ArdourEnvironment()
{
  std::string environment = "ARDOUR_FPU_FLAGS=15";
  if (*STAVEMARK_ARDOUR_PRELOAD)
    environment += " LD_PRELOAD='" STAVEMARK_ARDOUR_PRELOAD "' ASAN_OPTIONS=detect_leaks=0";
  return environment;
}

// A user's home for Ardour: the bundle installed in ~/.vst3 and Ardour's settings and caches
// kept inside, so every run starts as a new user's would.
class ArdourHome : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fs::exists(STAVEMARK_ARDOUR_LUA) && fs::exists(STAVEMARK_ARDOUR_VST3_SCANNER))
        << "Ardour is not installed (scripts/setup installs Debian's ardour)";
    fs::create_directories(home() / ".vst3");
    fs::copy(STAVEMARK_VST3_BUNDLE, bundle(), fs::copy_options::recursive);
    // Ardour keeps its scan only while the module is no newer than the scan's record, which
    // it stamps in whole seconds: the copy is given a whole second of the past.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(bundle()))
      fs::last_write_time(entry.path(),
                          std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) -
                              std::chrono::seconds(1));
  }

  fs::path home() const { return folder.path() / "home"; }
  fs::path bundle() const { return home() / ".vst3" / "BrimelStavemark.vst3"; }

  // A command of Ardour's in the user's environment and nothing else of the test's.
  std::string InHome(const std::string& command) const
  {
    const std::string h = home().string();
    return "cd '" + folder.path().string() + "' && env -i PATH=/usr/bin:/bin HOME='" + h +
           "' XDG_CONFIG_HOME='" + h + "/.config' XDG_CACHE_HOME='" + h +
           "/.cache' XDG_DATA_HOME='" + h + "/.local/share' " + ArdourEnvironment() + " " + command;
  }

  // Ardour's sessions only see the plug-ins its scanner has put in its cache.
  CommandRun Scan() const
  {
    return RunCommand(InHome("LD_LIBRARY_PATH=/usr/lib/ardour7 '" STAVEMARK_ARDOUR_VST3_SCANNER
                             "' -f -v '" + bundle().string() + "'"));
  }

  // The session script on a new session folder: seconds to play and "roll" or "export".
  CommandRun RunSession(const std::string& arguments) const
  {
    return RunCommand(InHome("'" STAVEMARK_ARDOUR_LUA "' '" STAVEMARK_LEARN_SESSION_SCRIPT "' '" +
                             (folder.path() / "session").string() + "' " + arguments +
                             " < /dev/null"));
  }

  ScratchFolder folder{"stavemark-ardour"};
};

// The script's report lines: "TAG track gain source hostGain" by tag and track.
struct Reported
{
  double gain;     // the instance's applied gain, from its saved state
  int source;
  double hostGain; // what Ardour's own "Output Gain" control shows
};
std::map<std::string, std::map<std::string, Reported>> ReportLines(const std::string& output)
{
  std::map<std::string, std::map<std::string, Reported>> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
  {
    std::istringstream words(line);
    std::string tag;
    std::string track;
    Reported reported{};
    if (words >> tag >> track >> reported.gain >> reported.source >> reported.hostGain &&
        (tag == "APPLIED" || tag == "CHANGED" || tag == "REOPENED" || tag == "EXPORT"))
      lines[tag][track] = reported;
  }
  return lines;
}

// The three tracks learned as the session made them: their names chose the sources (kick 1,
// bass 3, lead vocal 4); the inputs lie 6 dB apart, and so do the gains that bring them to the
// group's level.
void ExpectTheSessionsGroupLearned(const std::map<std::string, Reported>& tracks)
{
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks.at("Kick").source, 1);
  EXPECT_EQ(tracks.at("Bass").source, 3);
  EXPECT_EQ(tracks.at("Vocal").source, 4);
  EXPECT_NEAR(tracks.at("Bass").gain - tracks.at("Kick").gain, 6.0, 1.0);
  EXPECT_NEAR(tracks.at("Vocal").gain - tracks.at("Bass").gain, 6.0, 1.0);
  EXPECT_LT(tracks.at("Kick").gain, -3.0);
}

} // namespace

TEST_F(ArdourHome, TheScannerListsThePlugin)
{
  const CommandRun scan = Scan();
  EXPECT_EQ(scan.status, 0) << scan.output;
  EXPECT_NE(scan.output.find("[Info]: Found Plugin: BrimelStavemark"), std::string::npos)
      << scan.output;
  EXPECT_EQ(scan.output.find("[ERROR]"), std::string::npos) << scan.output;
  EXPECT_NE(scan.output.find("uid=\"F2AEE70D00DE4E4E42726D6C7751776B\""), std::string::npos)
      << scan.output;
  EXPECT_NE(scan.output.find("n_inputs=\"2\" n_outputs=\"2\""), std::string::npos) << scan.output;
}

TEST_F(ArdourHome, ASessionLearnsAppliesFollowsARenameAndReopensLearned)
{
  ASSERT_EQ(Scan().status, 0);
  const CommandRun run = RunSession("8 roll");
  ASSERT_EQ(run.status, 0) << run.output;

  // Ardour announces each track's name through the channel context.
  for (const char* line : {"track Kick (instance #", "track Bass (instance #",
                           "track Vocal (instance #", "track Snare (instance #"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line;

  const auto reports = ReportLines(run.output);
  ASSERT_TRUE(reports.contains("APPLIED")) << run.output;
  ExpectTheSessionsGroupLearned(reports.at("APPLIED"));

  // The new name reaches the instance at once and its next blocks take the new source; the
  // group applies again. (Within a second here; a loaded machine is given more.)
  EXPECT_EQ(reports.at("CHANGED").at("Snare").source, 2);
  const auto renamed = run.output.find("RENAMED ");
  ASSERT_NE(renamed, std::string::npos);
  const double renameSeconds = std::stod(run.output.substr(renamed + 8));
  std::printf("Ardour: the renamed track's new source was applied after %.3f s\n", renameSeconds);
  EXPECT_LT(renameSeconds, 5.0);
  const auto& reopened = reports.at("REOPENED");
  ASSERT_EQ(reopened.size(), 3u) << run.output;
  for (const auto& [track, before] : reports.at("CHANGED"))
  {
    EXPECT_NEAR(reopened.at(track).gain, before.gain, 0.01) << track;
    EXPECT_EQ(reopened.at(track).source, before.source) << track;
  }

  // Ardour's own control shows the gain each instance applies (to the parameter's 0.1 dB
  // step): after the learn, after the rename and after reopening.
  for (const auto& [tag, tracks] : reports)
    for (const auto& [track, reported] : tracks)
      EXPECT_NEAR(reported.hostGain, reported.gain, 0.051) << tag << " " << track;
}

// Many users learn by exporting: Ardour renders the session faster than real time and tells the
// plug-ins they run offline. The export alone teaches every instance, and the group applies.
TEST_F(ArdourHome, AnExportOfASessionThatNeverRolledLearnsEveryInstance)
{
  ASSERT_EQ(Scan().status, 0);
  const CommandRun run = RunSession("8 export");
  ASSERT_EQ(run.status, 0) << run.output;

  const auto exported = run.output.find("EXPORTED ");
  ASSERT_NE(exported, std::string::npos) << run.output;
  std::printf("Ardour: 8 s of three tracks exported in %.3f s\n",
              std::stod(run.output.substr(exported + 9)));
  const auto reports = ReportLines(run.output);
  ASSERT_TRUE(reports.contains("EXPORT")) << run.output;
  ExpectTheSessionsGroupLearned(reports.at("EXPORT"));
  for (const auto& [track, reported] : reports.at("EXPORT"))
    EXPECT_NEAR(reported.hostGain, reported.gain, 0.051) << track;
}
