#pragma once

#include <sndfile.h>

#include <string>

// libsndfile's sf_open by a UTF-8 path: through its wide-character entry on Windows, where the
// narrow one takes the system's code page.
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info);
