#pragma once

#include "host/tracks/track_source.h"

#include <filesystem>
#include <string>
#include <vector>

// Where a run writes the processed track of the track named `name`.
std::filesystem::path OutputTrackPath(const std::filesystem::path& folder, const std::string& name);

// Refuses a run, before anything is created, that would write over one of its own tracks
// (however its path is spelt: through "." or "..", a link to it or to its folder, or, on
// Windows, in other case), write two of its files to one place, give a file a Windows device's
// name, or put its report over anything but an earlier report. outDir and reportPath as
// RunOutputs takes them. Throws HostInputError naming the destination.
void CheckDestinations(const std::string& outDir, const std::vector<TrackInfo>& tracks,
                       const std::string& reportPath);
