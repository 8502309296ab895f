#pragma once

#include <sndfile.h>

#include <string>

class HeldFolder;

// libsndfile's sf_open by a UTF-8 path: through its wide-character entry on Windows, where the
// narrow one takes the system's code page.
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info);
// The same for the existing file `name` in a held folder: on Linux through a descriptor opened
// relative to the folder, so that no path is resolved again.
SNDFILE* OpenSoundFile(const HeldFolder& folder, const std::string& name, int mode,
                       SF_INFO* info);
