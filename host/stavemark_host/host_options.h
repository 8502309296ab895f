#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

// What the command line asks of one run of stavemark-host.
struct HostOptions
{
  std::string pluginPath;             // empty: the deliverable built beside the host
  int groupID = 1;                    // "Group ID" of every instance
  int groupPreset = 0;                // "Group Preset" of every instance
  std::map<std::string, int> trackTypes; // file stem -> "Track Type"
  int blockFrames = 512;
  std::string outDir;                 // empty: no rendered tracks
  std::string reportPath;             // empty: no JSON report; "-": standard output
  std::vector<std::string> tracks;    // empty: the synthesised demo
  bool showHelp = false;
};

inline constexpr const char* kHostUsage =
  "usage: stavemark-host [--plugin PATH] [--group N] [--preset N] [--type STEM=N]\n"
  "                      [--block FRAMES] [--out DIR] [--report FILE] [TRACK ...]\n";

// The largest block the plug-in's capture takes in one call.
inline constexpr int kMaxBlockFrames = 131072;

// The plug-in's "Group ID" runs from 1 to this.
inline constexpr int kMaxGroupID = 8;

// What --help prints: the usage, then each option with its values and default.
std::string HostHelpText();

// Parses the arguments after the program name. Throws HostInputError naming the option.
HostOptions ParseHostOptions(std::span<const std::string> args);
