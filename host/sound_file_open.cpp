/*
 * Opens a sound file by a UTF-8 path: widened with PathFromUTF8 for sf_wchar_open on Windows,
 * passed unchanged to sf_open elsewhere.
 */
#ifdef _WIN32
// Must come before sndfile.h is included, or that header leaves out sf_wchar_open.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif

#include "host/sound_file_open.h"

#include "host/system_calls.h"

#ifdef _WIN32
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info)
{
  return sf_wchar_open(PathFromUTF8(path).c_str(), mode, info);
}
#else
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info)
{
  return sf_open(path.c_str(), mode, info);
}
#endif
