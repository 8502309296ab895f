/*
 * Opens sound files with libsndfile, either by a UTF-8 path or by name inside a held folder,
 * through the entry point each platform needs.
 */
#ifdef _WIN32
// The macro must be defined before sndfile.h is included (through the header below), so that it
// declares sf_wchar_open.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif

#include "host/tracks/sound_file_open.h"

#include "host/system/system_calls.h"

#ifdef _WIN32
SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info)
{
  return sf_wchar_open(PathFromUTF8(path).c_str(), mode, info);
}

SNDFILE* OpenSoundFile(const HeldFolder& folder, const std::string& name, int mode,
                       SF_INFO* info)
{
  return sf_wchar_open(folder.pathOf(name).c_str(), mode, info);
}
#else
#include <fcntl.h>

SNDFILE* OpenSoundFile(const std::string& path, int mode, SF_INFO* info)
{
  return sf_open(path.c_str(), mode, info);
}

SNDFILE* OpenSoundFile(const HeldFolder& folder, const std::string& name, int mode,
                       SF_INFO* info)
{
  // Read mode opens the file read-only. Any other mode opens it read-write and truncates it.
  const int access = mode == SFM_READ ? O_RDONLY : O_RDWR | O_TRUNC;
  // O_NOFOLLOW refuses a symbolic link as the name itself. O_CLOEXEC keeps the descriptor out of
  // child processes.
  const int descriptor =
    openat(folder.descriptor(), name.c_str(), access | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0)
    return nullptr;
  // The library closes the descriptor with the file, and when it cannot open it.
  return sf_open_fd(descriptor, mode, info, SF_TRUE);
}
#endif
