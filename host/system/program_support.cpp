#include "host/system/program_support.h"

#include "host/system/host_error.h"
#include "host/system/stop_request.h"
#include "host/system/system_calls.h"
#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

#ifndef STAVEMARK_DEFAULT_MODULE
#define STAVEMARK_DEFAULT_MODULE "BrimelStavemark.vst3"
#endif
// The build puts the AAX deliverable for macOS in aax/macos/, beside the programs' folder.
#ifndef STAVEMARK_DEFAULT_MAC_MODULE
#define STAVEMARK_DEFAULT_MAC_MODULE "../aax/macos/BrimelStavemark.aaxplugin"
#endif

namespace
{
// A path beside the running program.
std::string BesideProgram(const char* relative)
{
  const auto self = RunningProgramPath();
  return self.empty() ? relative
                      : PathToUTF8((self.parent_path() / relative).lexically_normal());
}
} // namespace

std::string DefaultPluginPath()
{
  return BesideProgram(STAVEMARK_DEFAULT_MODULE);
}

std::string DefaultMacPluginPath()
{
  return BesideProgram(STAVEMARK_DEFAULT_MAC_MODULE);
}

std::vector<std::unique_ptr<TrackSource>> LoadTracks(std::span<const std::string> paths)
{
  std::vector<std::unique_ptr<TrackSource>> tracks;
  if (paths.empty())
  {
    for (AudioTrack& track : SynthesizeDemoTracks())
      tracks.push_back(std::make_unique<HeldTrack>(std::move(track)));
    return tracks;
  }
  std::set<std::string> names;
  for (const std::string& path : paths)
  {
    tracks.push_back(OpenAudioTrack(path));
    const TrackInfo& track = tracks.back()->info();
    if (!names.insert(FileNameKey(track.name)).second)
      throw HostInputError(track.file + ": another track is also named \"" + track.name + "\"");
  }
  return tracks;
}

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
    const auto count = write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    const int error = count < 0 ? errno : EIO;
    if (count <= 0)
    {
      ThrowIfBrokenPipe(error);
      throw HostRunError(std::string("standard output: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(count);
  }
}

void OpenStandardStreams()
{
  for (int descriptor = 0; descriptor <= 2; ++descriptor)
  {
#ifdef _WIN32
    // The runtime's descriptor has no handle: it was never open, or its handle was closed.
    constexpr intptr_t kNoHandle = -2;
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle != -1 && handle != kNoHandle)
      continue;
    const int opened = _open("NUL", _O_RDONLY);
    const bool placed = opened == descriptor || (opened >= 0 && _dup2(opened, descriptor) == 0);
    if (opened >= 0 && opened != descriptor)
      _close(opened);
#else
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lower ones are open: the new descriptor takes this number.
    const bool placed = open("/dev/null", O_RDONLY) == descriptor;
#endif
    if (!placed)
      throw HostRunError("cannot open the null device in place of a closed standard stream");
  }
}

int RunProgram(const char* program, const std::function<int()>& work)
{
  constexpr int kExitRunError = 1;
  constexpr int kExitBadInput = 2;
  try
  {
    OpenStandardStreams();
    return work();
  }
  catch (const HostStopped& stopped)
  {
    std::fflush(stdout);
    if (stopped.announced())
      std::fprintf(stderr, "%s: stopped\n", program);
    StopCompleted();
    return stopped.exitStatus();
  }
  catch (const HostInputError& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return kExitBadInput;
  }
  catch (const std::exception& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return kExitRunError;
  }
}
