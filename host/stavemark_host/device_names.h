#pragma once

#include "host/tracks/track_source.h"

#include <string>
#include <string_view>
#include <vector>

// Whether Windows takes a file name (the last part of a path, in UTF-8) for one of its devices:
// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (also with the superscript digits ¹, ² and
// ³), in any case, whatever follows a dot or a colon, and with spaces before them.
bool IsWindowsDeviceName(std::string_view fileName);

// On Windows, refuses with HostInputError a report or an output whose name is a device's: the
// run would write to the device, and fail only once it has played. Elsewhere such names are
// files' like any other. outDir and reportPath as RunOutputs takes them.
void CheckNoDeviceNames(const std::string& outDir, const std::vector<TrackInfo>& tracks,
                        const std::string& reportPath);
