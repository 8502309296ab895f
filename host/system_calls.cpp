#include "host/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

std::filesystem::path PathFromUTF8(const std::string& text)
{
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUTF8(const std::filesystem::path& path)
{
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

namespace
{
int ErrnoOf(DWORD error)
{
  switch (error)
  {
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
    return EACCES;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EBUSY;
  case ERROR_INVALID_FUNCTION:
  case ERROR_NOT_SUPPORTED:
    return ENOTSUP;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  default:
    return EIO;
  }
}

int LastErrno()
{
  return ErrnoOf(GetLastError());
}
} // namespace

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/)
{
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide && i < count; ++i)
    arguments.push_back(PathToUTF8(std::filesystem::path(wide[i])));
  LocalFree(wide);
  return arguments;
}

std::filesystem::path RunningProgramPath()
{
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::filesystem::path(program)
                                         : std::filesystem::path();
}

long ProcessNumber()
{
  return static_cast<long>(GetCurrentProcessId());
}

int CreateNewFile(const std::string& path)
{
  const HANDLE file = CreateFileW(PathFromUTF8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return LastErrno();
  CloseHandle(file);
  return 0;
}

int WriteWholeFile(const std::string& path, const std::string& text)
{
  std::ofstream file(PathFromUTF8(path), std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return file ? 0 : EIO;
}

namespace
{
struct HandleCloser
{
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens the entry itself, a link rather than its target where the system shows links, or a
// folder; with DELETE access, so that a file another program holds open without letting others
// delete it is refused here rather than halfway through a replacement.
Handle OpenEntry(const std::filesystem::path& path, DWORD access)
{
  const HANDLE handle = CreateFileW(path.c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The full path of what the handle opened; empty where the system does not say.
std::wstring FinalPath(HANDLE handle)
{
  std::wstring path(MAX_PATH, L'\0');
  for (;;)
  {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length < path.size())
    {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// Whether the opened entry is the one at `path`, not a file a link there leads to. Wine shows a
// Unix link as the file it leads to: a move or a delete by the link's name would move or delete
// that file, and only a replacement by name replaces the link itself.
bool IsEntryItself(HANDLE entry, const std::filesystem::path& path)
{
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : L".";
  const Handle folderEntry = OpenEntry(folder, FILE_READ_ATTRIBUTES);
  if (!folderEntry)
    return false;
  std::wstring expected = FinalPath(folderEntry.get());
  const std::wstring actual = FinalPath(entry);
  if (expected.empty() || actual.empty())
    return false;
  if (expected.back() != L'\\')
    expected += L'\\';
  expected += path.filename().native();
  // Names differ only in case where the file system ignores case: the same entry.
  return CompareStringOrdinal(expected.c_str(), -1, actual.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Gives the entry at `path` a second name beside it, of this run's own, by `name(from, to)`;
// stores that name in `aside`.
template <typename Naming>
int NameAside(const std::filesystem::path& path, std::string& aside, Naming name)
{
  const std::wstring stem = L".stavemark-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (int attempt = 0;; ++attempt)
  {
    const std::filesystem::path candidate =
      path.parent_path() / (stem + std::to_wstring(attempt) + L".replaced");
    if (name(path.c_str(), candidate.c_str()))
    {
      aside = PathToUTF8(candidate);
      return 0;
    }
    if (const int error = LastErrno(); error != EEXIST)
      return error;
  }
}

bool KeepUnderSecondName(const wchar_t* path, const wchar_t* second)
{
  return CreateHardLinkW(second, path, nullptr);
}

bool MoveEntry(const wchar_t* from, const wchar_t* to)
{
  return MoveFileExW(from, to, 0);
}
} // namespace

int PlaceFile(const std::string& from, const std::string& to, Placement& placement)
{
  const std::filesystem::path source = PathFromUTF8(from);
  const std::filesystem::path destination = PathFromUTF8(to);
  placement = {};
  FILE_ATTRIBUTE_TAG_INFO old{};
  bool itself = false;
  {
    const Handle entry = OpenEntry(destination, DELETE | FILE_READ_ATTRIBUTES);
    if (!entry)
    {
      if (GetLastError() != ERROR_FILE_NOT_FOUND)
        return LastErrno();
      if (!MoveFileExW(source.c_str(), destination.c_str(), 0))
        return LastErrno();
      placement.kind = Placement::Kind::Moved;
      return 0;
    }
    if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &old, sizeof(old)))
      return LastErrno();
    itself = IsEntryItself(entry.get(), destination);
  } // closed: a file open anywhere, this process too, cannot be replaced
  if (old.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return EISDIR;
  // Windows will not replace a read-only file: its owner marked it to stay.
  if (old.FileAttributes & FILE_ATTRIBUTE_READONLY)
    return EACCES;
  if (!itself)
    return 0;

  // A second name keeps the old file whole while the new one takes its name, so the name is
  // never free for another entry that differs only in case to answer to. A link, or a file
  // system without hard links, moves aside instead (a link moves itself, not its target).
  int error = ENOTSUP;
  if (!(old.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    error = NameAside(destination, placement.aside, KeepUnderSecondName);
  const bool movedAside = error == ENOTSUP;
  if (movedAside)
    error = NameAside(destination, placement.aside, MoveEntry);
  if (error != 0)
    return error;
  if (!MoveFileExW(source.c_str(), destination.c_str(),
                   movedAside ? 0 : MOVEFILE_REPLACE_EXISTING))
  {
    error = LastErrno();
    const std::filesystem::path aside = PathFromUTF8(placement.aside);
    if (movedAside)
      MoveFileExW(aside.c_str(), destination.c_str(), 0);
    else
      DeleteFileW(aside.c_str());
    placement = {};
    return error;
  }
  placement.kind = Placement::Kind::SetAside;
  return 0;
}

int UndoPlacement(const std::string& from, const std::string& to, const Placement& placement)
{
  const std::filesystem::path destination = PathFromUTF8(to);
  switch (placement.kind)
  {
  case Placement::Kind::Moved:
    return MoveFileExW(destination.c_str(), PathFromUTF8(from).c_str(), 0) ? 0 : LastErrno();
  case Placement::Kind::SetAside:
    return MoveFileExW(PathFromUTF8(placement.aside).c_str(), destination.c_str(),
                       MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
  case Placement::Kind::Pending:
    break;
  }
  return 0;
}

int DiscardSetAside(const Placement& placement)
{
  if (placement.kind != Placement::Kind::SetAside)
    return 0;
  // Deletes a link itself, not its target.
  return DeleteFileW(PathFromUTF8(placement.aside).c_str()) ? 0 : LastErrno();
}

int RenameFile(const std::string& from, const std::string& to)
{
  return MoveFileExW(PathFromUTF8(from).c_str(), PathFromUTF8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING)
           ? 0
           : LastErrno();
}

std::string FileNameKey(const std::string& name)
{
  const std::wstring wide = PathFromUTF8(name).wstring();
  std::wstring upper(wide.size(), L'\0');
  if (!wide.empty() &&
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                    static_cast<int>(wide.size()), upper.data(), static_cast<int>(upper.size()),
                    nullptr, nullptr, 0) == 0)
    return name;
  return PathToUTF8(std::filesystem::path(upper));
}

NameLimits FolderNameLimits(const std::filesystem::path& /*folder*/)
{
  // NTFS and FAT take 255 characters in a name; paths, without the \\?\ prefix, MAX_PATH.
  return {255, MAX_PATH};
}

std::uint64_t AvailableMemoryBytes()
{
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path RunningProgramPath()
{
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

long ProcessNumber()
{
  return static_cast<long>(getpid());
}

int CreateNewFile(const std::string& path)
{
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return errno;
  close(descriptor);
  return 0;
}

int WriteWholeFile(const std::string& path, const std::string& text)
{
  errno = 0;
  const int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  std::size_t written = 0;
  while (descriptor >= 0 && written < text.size())
  {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count <= 0)
      break;
    written += static_cast<std::size_t>(count);
  }
  const int error = descriptor < 0 ? errno : written < text.size() ? (errno ? errno : EIO) : 0;
  if (descriptor >= 0 && close(descriptor) != 0 && error == 0)
    return errno;
  return error;
}

namespace
{
int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                         : errno;
}

int ExchangeFiles(const std::string& first, const std::string& second)
{
  return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0
           ? 0
           : errno;
}

// A file system without these flags: only a plain rename, which cannot be undone.
bool Unsupported(int error)
{
  return error == EINVAL || error == ENOSYS;
}
} // namespace

int PlaceFile(const std::string& from, const std::string& to, Placement& placement)
{
  placement = {};
  int error = MoveWithoutReplacing(from, to);
  if (error == 0)
    placement.kind = Placement::Kind::Moved;
  if (error != EEXIST)
    return Unsupported(error) ? 0 : error;
  // The two swap: the old entry waits at the temporary name.
  if ((error = ExchangeFiles(from, to)) != 0)
    return Unsupported(error) ? 0 : error;
  // Only a file or a link is replaced; a folder made meanwhile goes back.
  struct stat old{};
  error = lstat(from.c_str(), &old) == 0 ? 0 : errno;
  if (error == 0 && (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)))
  {
    placement = {Placement::Kind::SetAside, from};
    return 0;
  }
  ExchangeFiles(from, to);
  return error != 0 ? error : S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
}

int UndoPlacement(const std::string& from, const std::string& to, const Placement& placement)
{
  switch (placement.kind)
  {
  case Placement::Kind::Moved:
    return RenameFile(to, from);
  case Placement::Kind::SetAside:
    return ExchangeFiles(from, to);
  case Placement::Kind::Pending:
    break;
  }
  return 0;
}

int DiscardSetAside(const Placement& placement)
{
  if (placement.kind != Placement::Kind::SetAside)
    return 0;
  return unlink(placement.aside.c_str()) == 0 ? 0 : errno;
}

int RenameFile(const std::string& from, const std::string& to)
{
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string FileNameKey(const std::string& name)
{
  return name;
}

NameLimits FolderNameLimits(const std::filesystem::path& folder)
{
  return {pathconf(folder.c_str(), _PC_NAME_MAX), pathconf(folder.c_str(), _PC_PATH_MAX)};
}

namespace
{
// The number a file holds, after `key` where one is given; nullopt where the file or the key
// is missing or holds no number (a cgroup without a limit holds "max").
std::optional<std::uint64_t> NumberIn(const char* path, const std::string& key = "")
{
  std::ifstream file(path);
  std::string word;
  while (!key.empty() && file >> word && word != key)
    ;
  std::uint64_t number = 0;
  return file >> number ? std::optional(number) : std::nullopt;
}

// What the process's memory cgroup still takes: version 2's files, else version 1's.
std::optional<std::uint64_t> CgroupRoomBytes()
{
  for (const auto& [limitPath, usagePath] :
       {std::pair("/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"),
        std::pair("/sys/fs/cgroup/memory/memory.limit_in_bytes",
                  "/sys/fs/cgroup/memory/memory.usage_in_bytes")})
  {
    const auto limit = NumberIn(limitPath);
    const auto usage = NumberIn(usagePath);
    if (limit && usage)
      return *limit > *usage ? *limit - *usage : 0;
  }
  return std::nullopt;
}
} // namespace

std::uint64_t AvailableMemoryBytes()
{
  const std::uint64_t available = NumberIn("/proc/meminfo", "MemAvailable:").value_or(0) * 1024;
  return std::min(available, CgroupRoomBytes().value_or(available));
}
#endif
