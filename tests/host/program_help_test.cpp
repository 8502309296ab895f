/*
 * Runs each command-line program with --help and checks that it exits 0, starts with "usage: ",
 * keeps every line within 100 characters and explains each argument its parser takes.
 * RunForStandardOutput gathers standard output and the exit code through a pipe. HelpEntries
 * splits the text into a description per argument name. The test looks up each listed argument
 * there and, for options with numbered names, checks each "index name" pair in that option's
 * description.
 */
#include "group/group_types.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace
{

struct ProgramOutput
{
  int status = -1;
  std::string text;
};

ProgramOutput RunForStandardOutput(const std::string& command)
{
  ProgramOutput output;
  // Standard error is discarded so only the help text on standard output is gathered.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.text.append(buffer, read);
  const int status = pclose(pipe);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The help's entries: each argument named in an entry's first column, such as "--preset" of
// "  --preset N   ...", with the entry's description and the lines that continue it.
std::map<std::string, std::string> HelpEntries(const std::string& help)
{
  std::map<std::string, std::string> entries;
  std::vector<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
  {
    // For "  -h, --help   Shows this", columnEnd finds the double space after "--help". The names
    // become -h and --help with the comma cut, and both map to "Shows this".
    const bool entry = line.starts_with("  ") && line.size() > 2 && line[2] != ' ';
    // Lines indented three or more spaces continue the last entry, appending to each of its names;
    // any other non-entry line ends it.
    const bool continued = line.starts_with("   ") && !names.empty();
    if (entry)
    {
      const std::size_t columnEnd = line.find("  ", 2);
      const std::string syntax = line.substr(2, columnEnd - 2);
      names.clear();
      std::istringstream words(syntax);
      for (std::string word; words >> word;)
        names.push_back(word.ends_with(",") ? word.substr(0, word.size() - 1) : word);
      const std::string description =
          columnEnd == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', columnEnd));
      for (const std::string& name : names)
        entries[name] = description;
    }
    else if (continued)
      for (const std::string& name : names)
        entries[name] += " " + line.substr(line.find_first_not_of(' '));
    else
      names.clear();
  }
  return entries;
}

struct NamedValues
{
  const char* option;
  std::span<const std::string_view> names;
};

struct ProgramHelp
{
  const char* program;
  std::vector<std::string> arguments; // every argument its parser takes
  std::vector<NamedValues> namedValues;
};

} // namespace

TEST(ProgramHelp, EachProgramDescribesEveryArgumentItTakes)
{
  const ProgramHelp programs[] = {
      {STAVEMARK_HOST_PROGRAM,
       {"TRACK", "--plugin", "--group", "--preset", "--type", "--block", "--out", "--report", "--",
        "-h", "--help"},
       {{"--preset", kGroupPresetNames}, {"--type", kTrackTypeNames}}},
      {STAVEMARK_EDITOR_PIPE,
       {"TRACK", "--demo", "--flavour", "--plugin", "--instances", "-h", "--help"},
       {}},
  };
  for (const ProgramHelp& program : programs)
  {
    SCOPED_TRACE(program.program);
    const ProgramOutput help = RunForStandardOutput(std::string(program.program) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.text.starts_with("usage: ")) << help.text;
    std::istringstream lines(help.text);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 100u) << line;

    const auto entries = HelpEntries(help.text);
    for (const std::string& argument : program.arguments)
    {
      const auto entry = entries.find(argument);
      if (entry == entries.end())
        ADD_FAILURE() << argument << " is not explained in\n" << help.text;
      else
        EXPECT_GE(entry->second.size(), 10u) << argument << ": " << entry->second;
    }
    for (const NamedValues& values : program.namedValues)
    {
      // A missing option gives an empty description, so each named value fails with a message
      // instead of at() throwing.
      const std::string entry = entries.contains(values.option) ? entries.at(values.option) : "";
      for (std::size_t value = 0; value < values.names.size(); ++value)
      {
        // For index 2 the description must hold "2 " followed by that value's name.
        const std::string named = std::to_string(value) + " " + std::string(values.names[value]);
        EXPECT_NE(entry.find(named), std::string::npos) << values.option << ": " << entry;
      }
    }
  }
}
