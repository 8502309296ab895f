#pragma once

#include "host/tracks/track_source.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// The tracks named on the command line, opened to be read as they play, or the synthesised demo,
// held in memory, when there are none. Throws HostInputError for an unreadable file or two
// tracks of the same name.
std::vector<std::unique_ptr<TrackSource>> LoadTracks(std::span<const std::string> paths);
