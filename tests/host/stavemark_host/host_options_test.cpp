/*
 * Checks ParseHostOptions: the defaults when no argument is given, every option mixed with track
 * paths in any order, and that each bad value or unknown option throws a HostInputError whose
 * whole message names the option and the text it got. Parse takes its vector by value, so each
 * test can pass a brace list of literals.
 */
#include "host/stavemark_host/host_options.h"
#include "host/system/host_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
HostOptions Parse(std::vector<std::string> args)
{
  return ParseHostOptions(args);
}
} // namespace

TEST(HostOptions, DefaultsWithoutArguments)
{
  const HostOptions options = Parse({});
  EXPECT_TRUE(options.pluginPath.empty());
  EXPECT_EQ(options.groupID, 1);
  EXPECT_EQ(options.groupPreset, 0);
  EXPECT_EQ(options.blockFrames, 512);
  EXPECT_TRUE(options.trackTypes.empty());
  EXPECT_TRUE(options.outDir.empty());
  EXPECT_TRUE(options.reportPath.empty());
  EXPECT_TRUE(options.tracks.empty());
}

TEST(HostOptions, EveryOptionAndTracksInAnyOrder)
{
  const HostOptions options =
    Parse({"a.wav", "--plugin", "/x/B.vst3", "--group", "8", "--preset", "3", "--type", "kick=1",
           "--type", "lead=vox=4", "--block", "64", "--out", "out", "--report", "-", "b.flac",
           "--", "--odd.wav"});
  EXPECT_EQ(options.pluginPath, "/x/B.vst3");
  EXPECT_EQ(options.groupID, 8);
  EXPECT_EQ(options.groupPreset, 3);
  EXPECT_EQ(options.trackTypes.at("kick"), 1);
  EXPECT_EQ(options.trackTypes.at("lead=vox"), 4); // the last '=' splits
  EXPECT_EQ(options.blockFrames, 64);
  EXPECT_EQ(options.outDir, "out");
  EXPECT_EQ(options.reportPath, "-");
  // Tracks keep the order they were given in, whatever options come between them.
  EXPECT_EQ(options.tracks, (std::vector<std::string>{"a.wav", "b.flac", "--odd.wav"}));
}

TEST(HostOptions, BadValuesAndUnknownOptionsAreNamed)
{
  // The ranges checked are 1 to 8 for --group, 0 to 8 for --preset, 1 to 131072 for --block and 0
  // to 12 for a --type value, each tried just past an end.
  const std::string wholeNumber = ": expected a whole number from ";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
    {{"--group", "0"}, "--group" + wholeNumber + "1 to 8, got \"0\""},
    {{"--group", "9"}, "--group" + wholeNumber + "1 to 8, got \"9\""},
    {{"--group", "2x"}, "--group" + wholeNumber + "1 to 8, got \"2x\""},
    {{"--preset", "9"}, "--preset" + wholeNumber + "0 to 8, got \"9\""},
    {{"--preset", "-1"}, "--preset" + wholeNumber + "0 to 8, got \"-1\""},
    {{"--block", "0"}, "--block" + wholeNumber + "1 to 131072, got \"0\""},
    {{"--block", "131073"}, "--block" + wholeNumber + "1 to 131072, got \"131073\""},
    {{"--type", "kick"}, "--type: expected STEM=N, got \"kick\""},
    {{"--type", "=3"}, "--type: expected STEM=N, got \"=3\""},
    {{"--type", "kick=13"}, "--type kick" + wholeNumber + "0 to 12, got \"13\""},
    {{"--type", "kick=1", "--type", "kick=2"}, "--type: track \"kick\" is given twice"},
    {{"--out"}, "--out: missing value"},
    {{"a.wav", "--report"}, "--report: missing value"},
    {{"--loud", "3"}, "--loud: unknown option"},
    {{"--loud"}, "--loud: unknown option"},
    {{"a.wav", "--demo"}, "--demo: unknown option"},
  };
  // Each case must throw HostInputError; any other exception leaves the loop and fails the test.
  for (const auto& [args, message] : cases)
  {
    try
    {
      Parse(args);
      // Reaching this line means the arguments were accepted, so their first and last are shown.
      ADD_FAILURE() << "accepted " << args.front() << " " << args.back();
    }
    catch (const HostInputError& error)
    {
      // The message is compared whole, so any change in its wording fails here.
      EXPECT_EQ(error.what(), message);
    }
  }
}
