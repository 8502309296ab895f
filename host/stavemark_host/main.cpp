// stavemark-host: plays audio files through one plug-in instance per track, as a digital audio
// workstation would, lets the group balance them and reports the result.

#include "host/hosting/default_plugin_path.h"
#include "host/hosting/plugin_module.h"
#include "host/session/host_session.h"
#include "host/session/progress_line.h"
#include "host/stavemark_host/destination_checks.h"
#include "host/stavemark_host/host_options.h"
#include "host/stavemark_host/host_report.h"
#include "host/stavemark_host/run_outputs.h"
#include "host/system/host_error.h"
#include "host/system/program_support.h"
#include "host/system/stop_request.h"
#include "host/system/system_calls.h"
#include "host/tracks/audio_file.h"
#include "host/tracks/load_tracks.h"
#include "host/tracks/session_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr auto kMonitorSettle = std::chrono::milliseconds(100);

using Tracks = std::vector<std::unique_ptr<TrackSource>>;

std::vector<std::string> TrackNames(const Tracks& tracks)
{
  std::vector<std::string> names;
  for (const auto& track : tracks)
    names.push_back(track->info().name);
  return names;
}

void CheckTrackTypes(const HostOptions& options, const std::vector<std::string>& names)
{
  for (const auto& [name, type] : options.trackTypes)
    if (std::find(names.begin(), names.end(), name) == names.end())
      throw HostInputError("--type " + name + ": no track has that name");
}

// Renders every track into its file of the run's outputs as it plays.
void RenderTracks(HostSession& session, RunOutputs& outputs)
{
  std::vector<std::unique_ptr<WaveWriter>> writers;
  std::vector<TrackSink*> sinks;
  for (std::size_t i = 0; i < session.size(); ++i)
  {
    const TrackInfo& track = session.track(i);
    writers.push_back(outputs.openTrack(i, track.sampleRate, track.channels));
    sinks.push_back(writers.back().get());
  }
  session.render(sinks);
  for (const auto& writer : writers)
    writer->close();
}

int Run(const HostOptions& options)
{
  Tracks tracks = LoadTracks(options.tracks);
  const std::vector<std::string> names = TrackNames(tracks);
  CheckTrackTypes(options, names);
  CheckSessionFitsMemory(tracks);
  std::vector<TrackInfo> infos;
  for (const auto& track : tracks)
    infos.push_back(track->info());
  CheckDestinations(options.outDir, infos, options.reportPath);
  // Every destination is checked before anything plays; nothing appears until all is written.
  RunOutputs outputs(options.outDir, names, options.reportPath);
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
    HostSession session(module, std::move(tracks), settings, &progress);
    session.checkEnoughAudio();
    session.play();
    session.waitUntilApplied();
    if (!options.outDir.empty())
      RenderTracks(session, outputs);
    reports = session.reports();
  }
  // The group monitor reports the emptied group at its next 40 ms tick; let it, so that the
  // table closes the output.
  std::this_thread::sleep_for(kMonitorSettle);

  const std::string document =
    ReportDocument(reports).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  outputs.writeReport(document);

  std::fflush(stdout);
  for (const std::string& notice : UnlearnedTrackNotices(reports))
    std::fprintf(stderr, "stavemark-host: %s\n", notice.c_str());
  // What goes to standard output is there before anything is moved into place: a run that
  // cannot write it leaves nothing.
  const std::string table = FormatBalanceTable(reports);
  if (reportToStdout)
  {
    WriteToDescriptor(reportDescriptor, document);
    std::fputs(table.c_str(), stdout); // diverted to standard error with the diagnostic lines
  }
  else
    WriteToDescriptor(STDOUT_FILENO, table);
  // Once in place, the outputs stay: a stop asked for until then leaves nothing.
  ThrowIfStopRequested();
  outputs.commit();
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  // Diagnostic lines appear as they are printed, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return RunProgram("stavemark-host", [&] {
    InstallStopHandlers();
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    const HostOptions options = ParseHostOptions(args);
    if (options.showHelp)
    {
      std::fputs(HostHelpText().c_str(), stdout);
      return 0;
    }
    return Run(options);
  });
}
