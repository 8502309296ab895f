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
#include "host/run_outputs.h"
#include "host/system_calls.h"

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

void CheckTrackTypes(const HostOptions& options, const std::vector<AudioTrack>& tracks)
{
  for (const auto& [name, type] : options.trackTypes)
    if (std::none_of(tracks.begin(), tracks.end(), [&](const AudioTrack& t) { return t.name == name; }))
      throw HostInputError("--type " + name + ": no track has that name");
}

std::vector<std::string> TrackNames(const std::vector<AudioTrack>& tracks)
{
  std::vector<std::string> names;
  for (const AudioTrack& track : tracks)
    names.push_back(track.name);
  return names;
}

int Run(const HostOptions& options)
{
  std::vector<AudioTrack> tracks = LoadTracks(options.tracks);
  CheckTrackTypes(options, tracks);
  // Every destination is checked before anything plays; nothing appears until all is written.
  RunOutputs outputs(options.outDir, TrackNames(tracks), options.reportPath);
  const bool reportToStdout = options.reportPath == "-";
  const int reportDescriptor = reportToStdout ? DivertStandardOutput() : -1;

  SessionSettings settings;
  settings.groupID = options.groupID;
  settings.groupPreset = options.groupPreset;
  settings.trackTypes = options.trackTypes;
  settings.blockFrames = options.blockFrames;

  std::vector<InstanceReport> reports;
  {
    PluginModule module(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    ProgressLine progress;
    HostSession session(module, tracks, settings, &progress);
    session.checkEnoughAudio();
    session.play();
    session.waitUntilApplied();
    if (!options.outDir.empty())
    {
      // The processed audio takes the place of the track's own, block by block, so a long
      // track is held once.
      session.render(tracks);
      for (std::size_t i = 0; i < tracks.size(); ++i)
        outputs.writeTrack(i, tracks[i]);
    }
    reports = session.reports();
  }
  // The group monitor reports the emptied group at its next 40 ms tick; let it, so that the
  // table closes the output.
  std::this_thread::sleep_for(kMonitorSettle);

  const std::string document =
    ReportDocument(reports).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  outputs.writeReport(document);
  outputs.commit();
  if (reportToStdout)
    WriteToDescriptor(reportDescriptor, document);

  std::fflush(stdout);
  for (const std::string& notice : UnlearnedTrackNotices(reports))
    std::fprintf(stderr, "stavemark-host: %s\n", notice.c_str());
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
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    const HostOptions options = ParseHostOptions(args);
    if (options.showHelp)
    {
      std::fputs(kHostUsage, stdout);
      return 0;
    }
    return Run(options);
  });
}
