/*
 * Classifies what a path names before a write replaces it and, for a regular file, reads its text
 * up to a limit, with one implementation for Windows and one for POSIX systems. Each tells a
 * folder apart first, then matches the file's identity (volume and file index, or device and
 * inode) against stdin, stdout and stderr to report a standard stream. A regular file is read in
 * chunks into head until it ends or grows past the limit. A path that is not there gives a default
 * ExistingFile; a failed open or read gives kFile with error holding an errno value.
 */
#include "host/system/existing_file.h"

#include "host/system/system_calls.h"

#include <array>
#include <cerrno>

namespace
{
// Size of each read; head can exceed the limit by up to this much.
constexpr std::size_t kReadChunk = 65536;

ExistingFile Found(ExistingFile::Kind kind)
{
  ExistingFile file;
  file.kind = kind;
  return file;
}

// A file that is there and could not be read.
ExistingFile Unreadable(int error)
{
  // Kind stays kFile so the caller refuses the file by its error rather than taking it as missing.
  ExistingFile file = Found(ExistingFile::Kind::kFile);
  file.error = error;
  return file;
}
} // namespace

#ifdef _WIN32
#include <windows.h>

namespace
{
struct FileIdentity
{
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;

  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE handle, FileIdentity& identity)
{
  BY_HANDLE_FILE_INFORMATION information{};
  // Pipes and consoles are not disk files and give false, so Look reports them as kOther.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
    return false;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return true;
}

bool IsStandardStream(const FileIdentity& file)
{
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
  {
    FileIdentity identity;
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && IdentityOf(handle, identity) &&
        identity == file)
      return true;
  }
  return false;
}

ExistingFile Look(HANDLE handle, std::size_t limit)
{
  BY_HANDLE_FILE_INFORMATION information{};
  FileIdentity identity;
  if (!IdentityOf(handle, identity) || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Found(ExistingFile::Kind::kOther);
  if (IsStandardStream(identity))
    return Found(ExistingFile::Kind::kStream);
  ExistingFile file = Found(ExistingFile::Kind::kFile);
  std::array<char, kReadChunk> chunk;
  // Reading stops once head passes the limit: with a 64 MiB limit, the chunk that takes head
  // beyond 64 MiB is the last, and the caller sees the size above the limit.
  while (file.head.size() <= limit)
  {
    DWORD got = 0;
    if (!ReadFile(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
      return Unreadable(EIO);
    if (got == 0)
      break;
    file.head.append(chunk.data(), got);
  }
  return file;
}
} // namespace

ExistingFile LookAtExistingFile(const std::string& path, std::size_t limit)
{
  const std::filesystem::path name = PathFromUTF8(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // Only a real directory counts as a folder; a reparse point is opened below, so the link is
  // followed as a write would follow it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return Found(ExistingFile::Kind::kFolder);
  // Through links, as a write by this name would go; a folder opens too, to be told apart. Wine
  // gives no attributes for a device or a pipe that a Unix link leads to, but opens it.
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
  {
    const DWORD error = GetLastError();
    // A file held open without sharing, or denied, is there but unreadable; any other open failure
    // is taken as nothing at that path.
    if (error == ERROR_SHARING_VIOLATION)
      return Unreadable(EBUSY);
    return error == ERROR_ACCESS_DENIED ? Unreadable(EACCES) : ExistingFile{};
  }
  ExistingFile file = Look(handle, limit);
  CloseHandle(handle);
  return file;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool SameFile(const struct stat& one, const struct stat& other)
{
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool IsStandardStream(const struct stat& file)
{
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
  {
    struct stat stream{};
    if (fstat(descriptor, &stream) == 0 && SameFile(stream, file))
      return true;
  }
  return false;
}

ExistingFile Read(int descriptor, const struct stat& looked, std::size_t limit)
{
  // What was opened may have taken the looked-at file's place since.
  struct stat opened{};
  // A device and inode that differ from the stat taken before open mean another object now holds
  // the name.
  if (fstat(descriptor, &opened) != 0 || !SameFile(opened, looked))
    return Found(ExistingFile::Kind::kOther);
  ExistingFile file = Found(ExistingFile::Kind::kFile);
  std::array<char, kReadChunk> chunk;
  while (file.head.size() <= limit)
  {
    const ssize_t got = read(descriptor, chunk.data(), chunk.size());
    // A read interrupted by a signal is retried rather than reported as a failure.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return Unreadable(errno);
    if (got == 0)
      break;
    file.head.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return file;
}
} // namespace

ExistingFile LookAtExistingFile(const std::string& path, std::size_t limit)
{
  struct stat entry{};
  struct stat target{};
  // A dangling link fails stat and so counts as nothing at that path.
  if (lstat(path.c_str(), &entry) != 0 || stat(path.c_str(), &target) != 0)
    return {};
  // The lstat mode is used, so only the entry itself being a directory makes a folder; a link to
  // one is not a regular target and ends as kOther.
  if (S_ISDIR(entry.st_mode))
    return Found(ExistingFile::Kind::kFolder);
  if (IsStandardStream(target))
    return Found(ExistingFile::Kind::kStream);
  // Devices, pipes and sockets are refused without being opened.
  if (!S_ISREG(target.st_mode))
    return Found(ExistingFile::Kind::kOther);
  // Without blocking, should a pipe have taken the file's place since.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0)
    return Unreadable(errno);
  ExistingFile file = Read(descriptor, target, limit);
  close(descriptor);
  return file;
}
#endif
