// stavemark-host: plays audio files through one plug-in instance per track, as a digital audio
// workstation would, lets the group balance them and reports the result.

#include "host/audio_file.h"
#include "host/demo_tracks.h"
#include "host/host_error.h"
#include "host/host_options.h"
#include "host/host_report.h"
#include "host/host_session.h"
#include "host/plugin_module.h"
#include "host/progress_line.h"
#include "host/run_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kExitRunError = 1;
constexpr int kExitBadInput = 2;
constexpr auto kMonitorSettle = std::chrono::milliseconds(100);

#ifndef STAVEMARK_DEFAULT_MODULE
#define STAVEMARK_DEFAULT_MODULE "BrimelStavemark.vst3"
#endif

// The deliverable built beside this program.
std::string DefaultPluginPath()
{
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? STAVEMARK_DEFAULT_MODULE : (self.parent_path() / STAVEMARK_DEFAULT_MODULE).string();
}

std::vector<AudioTrack> LoadTracks(const HostOptions& options)
{
  if (options.tracks.empty())
    return SynthesizeDemoTracks();
  std::vector<AudioTrack> tracks;
  std::set<std::string> names;
  for (const std::string& path : options.tracks)
  {
    tracks.push_back(ReadAudioTrack(path));
    if (!names.insert(tracks.back().name).second)
      throw HostInputError(tracks.back().file + ": another track is also named \"" +
                           tracks.back().name + "\"");
  }
  return tracks;
}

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

// With the report on standard output, the plug-in's diagnostic lines and the table go to
// standard error; returns the descriptor that still reaches the real standard output.
int DivertStandardOutput()
{
  std::fflush(stdout);
  const int original = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  return original;
}

void WriteToDescriptor(int descriptor, const std::string& text)
{
  std::size_t written = 0;
  while (written < text.size())
  {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count <= 0)
      throw HostRunError("standard output: could not write the report");
    written += static_cast<std::size_t>(count);
  }
}

int Run(const HostOptions& options)
{
  std::vector<AudioTrack> tracks = LoadTracks(options);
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
  const std::string table = FormatBalanceTable(reports);
  std::fputs(table.c_str(), stdout);
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  // Diagnostic lines appear as they are printed, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try
  {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const HostOptions options = ParseHostOptions(args);
    if (options.showHelp)
    {
      std::fputs(kHostUsage, stdout);
      return 0;
    }
    return Run(options);
  }
  catch (const HostInputError& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "stavemark-host: %s\n", error.what());
    return kExitBadInput;
  }
  catch (const std::exception& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "stavemark-host: %s\n", error.what());
    return kExitRunError;
  }
}
