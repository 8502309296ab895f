// stavemark-editor-pipe: opens a real instance's editor on a web view that is a pipe, so that
// a browser driven from elsewhere can show the page against the native side.

#include "host/editor_pipe/editor_pipe.h"
#include "host/editor_pipe/pipe_webkit.h"
#include "host/hosting/default_plugin_path.h"
#include "host/hosting/plugin_module.h"
#include "host/session/host_session.h"
#include "host/system/host_error.h"
#include "host/system/option_help.h"
#include "host/system/program_support.h"
#include "host/system/system_calls.h"
#include "host/tracks/load_tracks.h"

#include <clocale>
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace
{

// ParseOptions refuses any --instances value outside 1 to this bound, and the help text quotes the
// same bound.
constexpr int kMaxInstances = 1024;

constexpr const char* kUsage =
    "usage: stavemark-editor-pipe [--flavour windows|macos] [--plugin PATH] [--instances N]\n"
    "                             [--demo | TRACK ...]\n";

// Holds the parsed command line. A default-constructed one gives the windows flavour, one
// instance, the flavour's default plug-in and no tracks, and HelpText reads its defaults from such
// an object.
struct PipeOptions
{
  bool macos = false;
  std::string pluginPath;
  int instances = 1;
  bool demo = false;
  std::vector<std::string> tracks;
  bool showHelp = false;
};

// Reads args once, left to right. An option that takes a value pulls the next argument through the
// value lambda, which advances i so the loop skips that argument. Any other argument starting with
// "--" is refused, and everything else is a track. The conflicts between options are checked only
// after the whole list is read, so their order on the command line does not matter.
PipeOptions ParseOptions(std::span<const std::string> args)
{
  PipeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i)
  {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string&
    {
      // A value option given as the last argument, as in "--plugin" alone, throws "--plugin: needs
      // a value".
      if (i + 1 >= args.size())
        throw HostInputError(arg + ": needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h")
      options.showHelp = true;
    else if (arg == "--flavour")
    {
      const std::string& flavour = value();
      if (flavour != "windows" && flavour != "macos")
        throw HostInputError("--flavour " + flavour + ": windows or macos");
      options.macos = flavour == "macos";
    }
    else if (arg == "--plugin")
      options.pluginPath = value();
    else if (arg == "--instances")
    {
      const std::string& text = value();
      std::size_t used = 0;
      int count = 0;
      try
      {
        // std::stoi reports in used how many characters it parsed. Setting used to 0 when it
        // throws lets the one check below refuse every bad form: "abc" and an out-of-range
        // "99999999999" throw, "12x" gives used 2 of 3, and "0" or "2000" parse fully but fail the
        // range.
        count = std::stoi(text, &used);
      }
      catch (const std::exception&)
      {
        used = 0;
      }
      if (used != text.size() || count < 1 || count > kMaxInstances)
        throw HostInputError("--instances " + text + ": a count from 1 to " +
                             std::to_string(kMaxInstances) + " is needed");
      options.instances = count;
    }
    else if (arg == "--demo")
      options.demo = true;
    else if (arg.rfind("--", 0) == 0)
      throw HostInputError(arg + ": unknown option");
    else
      options.tracks.push_back(arg);
  }
  // --demo and explicit tracks are mutually exclusive.
  if (options.demo && !options.tracks.empty())
    throw HostInputError("--demo: takes no tracks");
  // The error names --demo when that was given, otherwise the first track.
  if (options.macos && (options.demo || !options.tracks.empty()))
    throw HostInputError(std::string(options.demo ? "--demo" : options.tracks.front()) +
                         ": the macos flavour learns no tracks");
  return options;
}

std::string HelpText()
{
  // The help text takes its defaults from this object, so it follows the initialisers in
  // PipeOptions.
  const PipeOptions defaults;
  const OptionHelp options[] = {
      {"TRACK", "an audio file that an instance learns first, as stavemark-host plays it"},
      {"--demo", "learns stavemark-host's synthesised demo tracks first, one instance each"},
      {"--flavour windows|macos", "windows: VST 3 in WebView2, macos: AAX in WebKit (default " +
                                      std::string(defaults.macos ? "macos" : "windows") + ")"},
      {"--plugin PATH", "the plug-in to load (default: the flavour's, built beside this program)"},
      {"--instances N", "the number of instances when no track is learned, 1 to " +
                            std::to_string(kMaxInstances) + " (default " +
                            std::to_string(defaults.instances) + ")"},
      {"-h, --help", "prints this help and exits"},
  };
  return FormatHelp(kUsage,
                    "Opens the first instance's editor on a web view that is this pipe: each "
                    "line of standard input is one JSON object that drives it, and what the "
                    "editor does comes out as JSON lines on standard output. A line it cannot "
                    "run is refused with a line on standard error. With no TRACK and no --demo "
                    "the instances learn nothing; the macos flavour learns no tracks.",
                    options);
}

// The macOS flavour: the AAX deliverable for macOS, its editor on the pipe's WebKit.
int RunMacOS(const PipeOptions& options)
{
  // The descriptor DivertStandardOutput returns is the one the pipe's JSON lines are written to.
  const int output = DivertStandardOutput();
  AAXPluginModule module(options.pluginPath.empty() ? DefaultMacPluginPath()
                                                    : options.pluginPath);
  // The macOS pipe opens the editor itself, before any input line is read.
  WebKitEditorPipe pipe(module, options.instances, output);
  pipe.OpenEditor();
  pipe.Run(std::cin);
  return 0;
}

int Run(const PipeOptions& options)
{
  if (options.macos)
    return RunMacOS(options);
  const int output = DivertStandardOutput();
  PluginModule module(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
  // The session owns the instances when tracks are learned, and plain owns them otherwise.
  // instances holds non-owning pointers into one of the two, and all three are declared before
  // pipe, so they outlive it.
  std::unique_ptr<HostSession> session;
  std::vector<std::unique_ptr<HostedInstance>> plain;
  std::vector<HostedInstance*> instances;
  if (options.demo || !options.tracks.empty())
  {
    // On this path the instance count is the session's size and --instances is ignored. The
    // pointers are collected only after play and waitUntilApplied have returned.
    session = std::make_unique<HostSession>(module, LoadTracks(options.tracks), SessionSettings{});
    session->play();
    session->waitUntilApplied();
    for (std::size_t index = 0; index < session->size(); ++index)
      instances.push_back(&session->instance(index));
  }
  else
  {
    // --instances takes effect only when no track and no --demo were given.
    for (int index = 0; index < options.instances; ++index)
    {
      plain.push_back(module.createInstance());
      instances.push_back(plain.back().get());
    }
  }
  EditorPipe pipe(instances, module.context(), output);
  pipe.Run(std::cin);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Takes the locale from the environment, and makes stdout line buffered so each newline flushes
  // it.
  std::setlocale(LC_ALL, "");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return RunProgram("stavemark-editor-pipe",
                    [&]
                    {
                      // Parsing runs inside the lambda handed to RunProgram, so a HostInputError
                      // from a bad argument is thrown there rather than out of main.
                      const std::vector<std::string> args = ProgramArguments(argc, argv);
                      const PipeOptions options = ParseOptions(args);
                      // Help is printed and nothing else runs, even when other options were given.
                      if (options.showHelp)
                      {
                        std::fputs(HelpText().c_str(), stdout);
                        return 0;
                      }
                      return Run(options);
                    });
}
