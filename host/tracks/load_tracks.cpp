/*
 * Builds the session's track sources. With no paths it holds the four synthesised demo tracks in
 * memory. Otherwise it opens each path in order.
 */
#include "host/tracks/load_tracks.h"

#include "host/system/host_error.h"
#include "host/system/system_calls.h"
#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"

#include <set>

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
    // Names are compared by FileNameKey, so two names with the same key count as duplicates, and
    // the error names the later file.
    if (!names.insert(FileNameKey(track.name)).second)
      throw HostInputError(track.file + ": another track is also named \"" + track.name + "\"");
  }
  return tracks;
}
