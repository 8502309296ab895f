#pragma once

#include "host/stavemark_host/run_outputs.h"
#include "host/tracks/audio_track.h"

#include <string>
#include <vector>

// Writes each track to DIR/NAME.wav, all or none, as a run writes its outputs.
inline void WriteTracks(const std::string& dir, const std::vector<AudioTrack>& tracks)
{
  std::vector<std::string> names;
  for (const AudioTrack& track : tracks)
    names.push_back(track.name);
  RunOutputs outputs(dir, names, "");
  for (std::size_t i = 0; i < tracks.size(); ++i)
    outputs.writeTrack(i, tracks[i]);
  outputs.commit();
}
