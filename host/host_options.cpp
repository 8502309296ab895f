/*
 * Turns the host's command-line words into HostOptions. Any word that is empty, does not start
 * with a dash, is a lone dash or comes after "--" is a track. A help flag sets showHelp, and every
 * other known option takes the next word as its value. Numbers go through ParseInt, which rejects
 * trailing text and values out of range. Any bad input ends in a HostInputError that names the
 * option.
 */
#include "host/host_options.h"

#include "host/host_error.h"
#include "plugin/stavemark_types.h"

#include <charconv>

namespace
{
int ParseInt(const std::string& option, const std::string& text, int low, int high)
{
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is not part of the number, so requiring stop ==
  // end rejects "12x". An empty text reports an error and so never reads as 0.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < low || value > high)
    throw HostInputError(option + ": expected a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", got \"" + text + "\"");
  return value;
}

// An empty destination would silently write nothing.
const std::string& NotEmpty(const std::string& option, const std::string& text, const char* expected)
{
  if (text.empty())
    throw HostInputError(option + ": expected " + expected + ", got \"\"");
  return text;
}

void AddTrackType(HostOptions& options, const std::string& text)
{
  // rfind takes the last '=', so "a=b=3" gives the stem "a=b" and type 3. equals == 0 rejects
  // "=3", whose stem would be empty.
  const auto equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0)
    throw HostInputError("--type: expected STEM=N, got \"" + text + "\"");
  const std::string stem = text.substr(0, equals);
  const int type = ParseInt("--type " + stem, text.substr(equals + 1), 0, kNumTrackTypes - 1);
  // emplace returns false when the stem is already a key, which is how a repeated track is caught.
  if (!options.trackTypes.emplace(stem, type).second)
    throw HostInputError("--type: track \"" + stem + "\" is given twice");
}
} // namespace

HostOptions ParseHostOptions(std::span<const std::string> args)
{
  HostOptions options;
  bool onlyTracks = false;
  for (std::size_t i = 0; i < args.size(); ++i)
  {
    const std::string& arg = args[i];
    // Once "--" has been seen every word is a track, even "-h" or "--plugin".
    if (onlyTracks || arg.empty() || arg[0] != '-' || arg == "-")
    {
      options.tracks.push_back(arg);
      continue;
    }
    if (arg == "--")
    {
      onlyTracks = true;
      continue;
    }
    if (arg == "-h" || arg == "--help")
    {
      options.showHelp = true;
      continue;
    }
    // Taken only once the option is known, so a stray option given last is named as unknown.
    const auto value = [&]() -> const std::string&
    {
      if (i + 1 >= args.size())
        throw HostInputError(arg + ": missing value");
      // Pre-incrementing i consumes the value, so the loop's own ++i moves past it.
      return args[++i];
    };
    if (arg == "--plugin")
      options.pluginPath = value();
    else if (arg == "--group")
      options.groupID = ParseInt(arg, value(), 1, 8);
    else if (arg == "--preset")
      options.groupPreset = ParseInt(arg, value(), 0, kNumGroupPresets - 1);
    else if (arg == "--type")
      AddTrackType(options, value());
    else if (arg == "--block")
      options.blockFrames = ParseInt(arg, value(), 1, kMaxBlockFrames);
    else if (arg == "--out")
      options.outDir = NotEmpty(arg, value(), "a folder");
    else if (arg == "--report")
      options.reportPath = NotEmpty(arg, value(), "a file name or -");
    else
      throw HostInputError(arg + ": unknown option");
  }
  return options;
}
