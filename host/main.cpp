// stavemark-host: plays audio files through one plug-in instance per track, as a digital audio
// workstation would, lets the group balance them and reports the result.

#include "host/audio_file.h"
#include "host/host_error.h"
#include "host/host_options.h"
#include "host/host_report.h"
#include "host/host_session.h"
#include "host/plugin_module.h"
#include "host/program_support.h"
#include "host/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr auto kMonitorSettle = std::chrono::milliseconds(100);

void CheckOptionsAgainstTracks(const HostOptions& options, const std::vector<AudioTrack>& tracks)
{
  for (const auto& [name, type] : options.trackTypes)
    if (std::none_of(tracks.begin(), tracks.end(), [&](const AudioTrack& t) { return t.name == name; }))
      throw HostInputError("--type " + name + ": no track has that name");
  if (!options.outDir.empty())
  {
    std::error_code error;
    std::filesystem::create_directories(options.outDir, error);
    if (error || !std::filesystem::is_directory(options.outDir))
      throw HostInputError(options.outDir + ": cannot be used as the output folder");
  }
  if (!options.reportPath.empty() && options.reportPath != "-")
  {
    const auto folder = std::filesystem::path(options.reportPath).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder))
      throw HostInputError(options.reportPath + ": its folder does not exist");
  }
}

int Run(const HostOptions& options)
{
  const std::vector<AudioTrack> tracks = LoadTracks(options.tracks);
  CheckOptionsAgainstTracks(options, tracks);
  const bool reportToStdout = options.reportPath == "-";
  const int reportDescriptor = reportToStdout ? DivertStandardOutput() : -1;

  SessionSettings settings;
  settings.groupID = options.groupID;
  settings.groupPreset = options.groupPreset;
  settings.trackTypes = options.trackTypes;
  settings.blockFrames = options.blockFrames;

  std::vector<InstanceReport> reports;
  std::vector<AudioTrack> rendered;
  {
    PluginModule module(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    ProgressLine progress;
    HostSession session(module, tracks, settings, &progress);
    session.play();
    session.waitUntilApplied();
    if (!options.outDir.empty())
      rendered = session.render();
    reports = session.reports();
  }
  // The group monitor reports the emptied group at its next 40 ms tick; let it, so that the
  // table closes the output.
  std::this_thread::sleep_for(kMonitorSettle);

  if (!options.outDir.empty())
    WriteTracks(options.outDir, rendered);
  const std::string document = ReportDocument(reports).dump(2) + "\n";
  if (reportToStdout)
    WriteToDescriptor(reportDescriptor, document);
  else if (!options.reportPath.empty())
    WriteTextFile(options.reportPath, document);

  std::fflush(stdout);
  const std::string table = FormatBalanceTable(reports);
  std::fputs(table.c_str(), stdout);
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  // Diagnostic lines appear as they are printed, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return RunProgram("stavemark-host", [&] {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const HostOptions options = ParseHostOptions(args);
    if (options.showHelp)
    {
      std::fputs(kHostUsage, stdout);
      return 0;
    }
    return Run(options);
  });
}
