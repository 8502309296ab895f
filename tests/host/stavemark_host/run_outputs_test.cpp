/*
 * Checks how RunOutputs puts a run's files in place. A RunOutputs is built from an output folder,
 * the track names and a report path, where an empty folder or path leaves that destination out.
 * The test writes tracks by index with writeTrack and the report with writeReport, then calls
 * commit. One test covers destinations that are symbolic links. The other makes commit fail
 * part-way and expects every destination to be as it was before, with commit throwing
 * HostRunError.
 */
#include "host/stavemark_host/run_outputs.h"

#include "host/system/host_error.h"
#include "tests/folder_fingerprint.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string Contents(const fs::path& file)
{
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void WriteText(const fs::path& file, const std::string& text)
{
  std::ofstream(file, std::ios::binary) << text;
}

// One channel of 64 frames at 48 kHz, enough to give writeTrack something to write.
AudioTrack ShortTrack(const std::string& name)
{
  return {name, "", 48000.0, {std::vector<float>(64, 0.25f)}};
}
} // namespace

struct LinkedDestination
{
  const char* name;
  // The report path, or the track file inside the output folder "out", depending on isReport.
  const char* link; // relative to the scratch folder
  bool isReport;
};

void PrintTo(const LinkedDestination& row, std::ostream* out)
{
  *out << row.name;
}

class RunOutputsLinkTest : public ::testing::TestWithParam<LinkedDestination>
{
};

// A destination that is a symbolic link is replaced as a link: the new file takes the link's
// name and the file it led to stays as it was.
TEST_P(RunOutputsLinkTest, ReplacesTheLinkAndKeepsItsTarget)
{
  const LinkedDestination& row = GetParam();
  ScratchFolder scratch;
  const fs::path target = scratch.path() / "elsewhere" / "kept.txt";
  fs::create_directories(target.parent_path());
  WriteText(target, "kept");
  const fs::path link = scratch.path() / row.link;
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);

  const std::string out = (scratch.path() / "out").string();
  {
    // Only one destination is set: the report alone (no folder, no names) or the track "kick"
    // alone (no report path).
    RunOutputs outputs(row.isReport ? "" : out, row.isReport ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"kick"},
                       row.isReport ? link.string() : "");
    if (row.isReport)
      outputs.writeReport("report");
    else
      outputs.writeTrack(0, ShortTrack("kick"));
    // The closing brace ends the object's life right after commit, so the checks below see the
    // folders after any teardown.
    outputs.commit();
  }

  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_regular_file(link));
  EXPECT_EQ(Contents(target), "kept");
  // No name containing ".stavemark-" may remain beside the replaced link.
  for (const auto& [name, kind] : TakeFingerprint(link.parent_path()))
    EXPECT_EQ(name.find(".stavemark-"), std::string::npos) << name << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(
  Destinations, RunOutputsLinkTest,
  ::testing::Values(LinkedDestination{"report", "reports/report.json", true},
                    LinkedDestination{"track", "out/kick.wav", false}),
  [](const auto& info) { return std::string(info.param.name); });

struct FirstDestination
{
  const char* name;
  // Puts something at the first destination, kick.wav, before the run, or leaves it free.
  void (*prepare)(const fs::path& destination, const fs::path& scratch);
};

void PrintTo(const FirstDestination& row, std::ostream* out)
{
  *out << row.name;
}

class RunOutputsUndoTest : public ::testing::TestWithParam<FirstDestination>
{
};

// When the second file cannot be moved into place (its name was taken by a folder after the
// checks), the first destination gets back what it held, and nothing of the run is left.
TEST_P(RunOutputsUndoTest, AFailedCommitLeavesEveryDestinationAsItWas)
{
  const FirstDestination& row = GetParam();
  ScratchFolder scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  row.prepare(out / "kick.wav", scratch.path());
  const FolderFingerprint before = TakeFingerprint(scratch.path());
  const fs::path report = scratch.path() / "report.json";
  {
    RunOutputs outputs(out.string(), {"kick"}, report.string());
    outputs.writeTrack(0, ShortTrack("kick"));
    outputs.writeReport("report");
    // The folder is made only after both writes, so nothing before commit can see that the
    // report's name is taken.
    fs::create_directory(report);
    WriteText(report / "inside.txt", "inside");
    try
    {
      outputs.commit();
      ADD_FAILURE() << "the commit succeeded";
    }
    catch (const HostRunError& error)
    {
      // The error names the report path, the destination that could not be filled.
      EXPECT_NE(std::string(error.what()).find(report.string()), std::string::npos)
        << error.what();
    }
  }
  EXPECT_EQ(Contents(report / "inside.txt"), "inside");
  // The report folder did not exist when the fingerprint was taken, so it is removed before
  // comparing.
  fs::remove_all(report);
  EXPECT_TRUE(FolderUnchanged(scratch.path(), before));
}

INSTANTIATE_TEST_SUITE_P(
  FirstDestinations, RunOutputsUndoTest,
  ::testing::Values(
    FirstDestination{"free", [](const fs::path&, const fs::path&) {}},
    FirstDestination{"file",
                     [](const fs::path& destination, const fs::path&) {
                       WriteText(destination, "old");
                     }},
    FirstDestination{"link",
                     [](const fs::path& destination, const fs::path& scratch) {
                       WriteText(scratch / "kept.txt", "kept");
                       fs::create_symlink(scratch / "kept.txt", destination);
                     }}),
  [](const auto& info) { return std::string(info.param.name); });
