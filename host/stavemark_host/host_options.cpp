/*
 * Turns the command-line arguments into HostOptions and builds the help text from the same
 * defaults. Arguments are read in order. Plain words, a lone "-", an empty argument and everything
 * after "--" become tracks. Each known option takes the next argument as its value, parsed and
 * range-checked. Any other argument starting with a dash is refused. Every refusal is a
 * HostInputError naming the option and the text it got.
 */
#include "host/stavemark_host/host_options.h"

#include "host/system/host_error.h"
#include "host/system/option_help.h"
#include "plugin/stavemark_types.h"

#include <charconv>

namespace
{
// from_chars must use up the whole text and does not skip spaces, so "12x", " 12", "+3", "" and a
// value too big for int are all refused; e.g. "--block 0" falls below the low bound of 1.
int ParseInt(const std::string& option, const std::string& text, int low, int high)
{
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || value < low || value > high)
    throw HostInputError(option + ": expected a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", got \"" + text + "\"");
  return value;
}

// An empty destination would silently write nothing.
const std::string& NotEmpty(const std::string& option, const std::string& text, const char* expected)
{
  // Only the empty string is refused; any other text passes through unchecked.
  if (text.empty())
    throw HostInputError(option + ": expected " + expected + ", got \"\"");
  return text;
}

void AddTrackType(HostOptions& options, const std::string& text)
{
  // Splits at the last '=', so a stem holding '=' stays whole: "a=b=3" gives the stem "a=b" and
  // type 3; "=3" and "3" are refused.
  const auto equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0)
    throw HostInputError("--type: expected STEM=N, got \"" + text + "\"");
  const std::string stem = text.substr(0, equals);
  // The error names the stem, so a bad number can be told apart when --type is given for several
  // tracks.
  const int type = ParseInt("--type " + stem, text.substr(equals + 1), 0, kNumTrackTypes - 1);
  // A repeated stem is refused rather than letting the later value win, unlike the single-value
  // options, where "--group 2 --group 3" leaves 3.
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
    // Checked before the option names, so after "--" even "--help" is taken as a track.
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
      // Parsing goes on after help is asked for, so a later bad argument still throws.
      options.showHelp = true;
      continue;
    }
    // Taken only once the option is known, so a stray option given last is named as unknown.
    const auto value = [&]() -> const std::string&
    {
      // Reached only for a known option, so "--out" given last reports a missing value, while an
      // unknown option given last reports itself as unknown.
      if (i + 1 >= args.size())
        throw HostInputError(arg + ": missing value");
      // Advances the loop's index past the value, so the next pass reads the argument after it.
      return args[++i];
    };
    if (arg == "--plugin")
      options.pluginPath = value();
    else if (arg == "--group")
      options.groupID = ParseInt(arg, value(), 1, kMaxGroupID);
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
  // Nothing here checks the combination of options, e.g. whether any tracks or a plug-in path were
  // given.
  return options;
}

std::string HostHelpText()
{
  // The defaults shown come from a default-built HostOptions, so the help stays in step with the
  // struct's initialisers.
  const HostOptions defaults;
  const auto number = [](int value) { return std::to_string(value); };
  const OptionHelp options[] = {
    {"TRACK", "an audio file (WAV, FLAC, AIFF, OGG; mono or stereo), its stem the track's name"},
    {"--plugin PATH", "the plug-in to load (default: the VST 3 bundle built beside this program)"},
    {"--group N", "\"Group ID\" of every instance, 1 to " + number(kMaxGroupID) + " (default " +
                    number(defaults.groupID) + ")"},
    {"--preset N",
     "\"Group Preset\" of every instance (default " + number(defaults.groupPreset) + "):",
     NumberedNames(kGroupPresetNames)},
    {"--type STEM=N",
     "\"Track Type\" of the track whose file stem is STEM (default " + number(kTrackAuto) +
       " for every track):",
     NumberedNames(kTrackTypeNames)},
    {"--block FRAMES", "the host's block size, 1 to " + number(kMaxBlockFrames) +
                         " frames (default " + number(defaults.blockFrames) + ")"},
    {"--out DIR", "writes each processed track to DIR/STEM.wav, 32-bit float (default: none)"},
    {"--report FILE",
     "JSON of each instance's status and state; - for standard output (default: none)"},
    {"--", "every argument after it is a TRACK, even one that starts with -"},
    {"-h, --help", "prints this help and exits"},
  };
  return FormatHelp(kHostUsage,
                    "Plays each TRACK through its own instance of the plug-in, all in one "
                    "group, as a digital audio workstation would, stops the transport so that "
                    "the instances learn their tracks, and prints the gain the group gave each. "
                    "With no TRACK it balances a multitrack that it synthesises (kick, snare, "
                    "bass and voice): the demo.",
                    options);
}
