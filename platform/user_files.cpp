/*
 * Replaces user files by writing a temporary file beside the target and renaming it over the
 * target. On Windows this uses wide-character calls; on POSIX it uses mkstemp, write and rename.
 * Folder creation ignores errors.
 */
#include "platform/user_files.h"

#ifdef _WIN32
#include <windows.h>

#include <fstream>

void CreateUserFolder(const std::filesystem::path& folder)
{
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

bool ReplaceUserFile(const std::filesystem::path& file, const std::string& text)
{
  std::filesystem::path temporary = file;
  // The process and thread IDs keep the temporary names of concurrent writers apart.
  temporary += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetCurrentThreadId()) + L".partial";
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    // Tested after close, so a failure while flushing also counts.
    if (!stream)
    {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return true;
  DeleteFileW(temporary.c_str());
  return false;
}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace
{
bool WriteFully(int fd, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size())
  {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    // Short writes resume at done, and zero or an error stops the loop.
    if (written <= 0)
      return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}
} // namespace

void CreateUserFolder(const std::filesystem::path& folder)
{
  std::filesystem::path partial;
  for (const auto& part : folder)
  {
    partial /= part;
    ::mkdir(partial.c_str(), 0755);
  }
}

bool ReplaceUserFile(const std::filesystem::path& file, const std::string& text)
{
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp fills in the XXXXXX and creates the file with mode 0600, hence the fchmod.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return false;
  const bool written = ::fchmod(fd, 0644) == 0 && WriteFully(fd, text);
  const bool closed = ::close(fd) == 0;
  // Renames only after a complete write and a successful close; otherwise the temporary file is
  // removed and the target stays as it was.
  if (written && closed && std::rename(temporary.c_str(), file.c_str()) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}
#endif
