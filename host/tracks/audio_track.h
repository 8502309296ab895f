#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One track of the session, held in memory so that the audio thread never touches a file.
struct AudioTrack
{
  std::string name;  // the file's stem: the track name the instance is told
  std::string file;  // where it was read from; empty for a synthesised track
  double sampleRate = 48000.0;
  std::vector<std::vector<float>> channels; // one or two, all of the same length

  std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};
