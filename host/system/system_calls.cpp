#include "host/system/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool HeldFolder::stillAtPath() const
{
  FileIdentity now;
  return IdentityOf(mPath, now) == 0 && now == mIdentity;
}

std::filesystem::path HeldFolder::pathOf(const std::string& name) const
{
  return mPath / PathFromUTF8(name);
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

int IdentityOfHandle(HANDLE handle, FileIdentity& identity)
{
  identity = {};
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof(id)))
  {
    identity.volume = id.VolumeSerialNumber;
    std::memcpy(identity.file.data(), id.FileId.Identifier, identity.file.size());
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information))
    return LastErrno();
  identity.volume = information.dwVolumeSerialNumber;
  const std::uint64_t index =
    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  std::memcpy(identity.file.data(), &index, sizeof(index));
  return 0;
}

// Opens a file or folder, links followed, without keeping others from moving or deleting it.
Handle OpenFollowing(const std::filesystem::path& path)
{
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
      aside = PathToUTF8(candidate.filename());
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

std::filesystem::path AbsolutePath(const std::filesystem::path& path)
{
  std::wstring absolute(MAX_PATH, L'\0');
  for (;;)
  {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(absolute.size()),
                                          absolute.data(), nullptr);
    if (length == 0)
      return path;
    if (length < absolute.size())
    {
      absolute.resize(length);
      return absolute;
    }
    absolute.resize(length);
  }
}

int IdentityOf(const std::filesystem::path& path, FileIdentity& identity)
{
  const Handle handle = OpenFollowing(path);
  return handle ? IdentityOfHandle(handle.get(), identity) : LastErrno();
}

HeldFolder::~HeldFolder()
{
  close();
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
  : mPath(std::move(other.mPath)), mIdentity(other.mIdentity),
    mHandle(std::exchange(other.mHandle, nullptr))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
  if (this != &other)
  {
    close();
    mPath = std::move(other.mPath);
    mIdentity = other.mIdentity;
    mHandle = std::exchange(other.mHandle, nullptr);
  }
  return *this;
}

void HeldFolder::close()
{
  if (mHandle)
    CloseHandle(std::exchange(mHandle, nullptr));
}

int HeldFolder::open(const std::filesystem::path& path)
{
  close();
  mPath = path.empty() ? std::filesystem::path(L".") : path;
  Handle handle = OpenFollowing(mPath);
  if (!handle)
    return LastErrno();
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof(basic)))
    return LastErrno();
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ENOTDIR;
  if (const int error = IdentityOfHandle(handle.get(), mIdentity); error != 0)
    return error;
  mHandle = handle.release();
  return 0;
}

int HeldFolder::open(const HeldFolder& parent, const std::string& name)
{
  return parent.stillAtPath() ? open(parent.pathOf(name)) : ENOENT;
}

int CreateNewFile(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  const HANDLE created = CreateFileW(folder.pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE)
    return LastErrno();
  const Handle file(created);
  return IdentityOfHandle(file.get(), identity);
}

int RemoveFile(const HeldFolder& folder, const std::string& name)
{
  return DeleteFileW(folder.pathOf(name).c_str()) ? 0 : LastErrno();
}

int IdentityIn(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  return IdentityOf(folder.pathOf(name), identity);
}

int MakeFolder(const HeldFolder& folder, const std::string& name)
{
  return CreateDirectoryW(folder.pathOf(name).c_str(), nullptr) ? 0 : LastErrno();
}

int RemoveFolder(const HeldFolder& folder, const std::string& name, const FileIdentity& identity)
{
  FileIdentity now;
  if (const int error = IdentityIn(folder, name, now); error != 0)
    return error;
  if (now != identity || !folder.stillAtPath())
    return ENOENT;
  return RemoveDirectoryW(folder.pathOf(name).c_str()) ? 0 : LastErrno();
}

int WriteWholeFile(const HeldFolder& folder, const std::string& name, const std::string& text)
{
  std::ofstream file(folder.pathOf(name), std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return file ? 0 : EIO;
}

int PlaceFile(const HeldFolder& folder, const std::string& from, const std::string& to,
              Placement& placement)
{
  const std::filesystem::path source = folder.pathOf(from);
  const std::filesystem::path destination = folder.pathOf(to);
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
    const std::filesystem::path aside = folder.pathOf(placement.aside);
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

int UndoPlacement(const HeldFolder& folder, const std::string& from, const std::string& to,
                  const Placement& placement)
{
  const std::filesystem::path destination = folder.pathOf(to);
  switch (placement.kind)
  {
  case Placement::Kind::Moved:
    return MoveFileExW(destination.c_str(), folder.pathOf(from).c_str(), 0) ? 0 : LastErrno();
  case Placement::Kind::SetAside:
    return MoveFileExW(folder.pathOf(placement.aside).c_str(), destination.c_str(),
                       MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
  case Placement::Kind::Pending:
    break;
  }
  return 0;
}

int DiscardSetAside(const HeldFolder& folder, const Placement& placement)
{
  if (placement.kind != Placement::Kind::SetAside)
    return 0;
  // Deletes a link itself, not its target.
  return RemoveFile(folder, placement.aside);
}

int RenameFile(const HeldFolder& folder, const std::string& from, const std::string& to)
{
  return MoveFileExW(folder.pathOf(from).c_str(), folder.pathOf(to).c_str(),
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

namespace
{
FileIdentity IdentityFrom(const struct stat& status)
{
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  const auto inode = static_cast<std::uint64_t>(status.st_ino);
  std::memcpy(identity.file.data(), &inode, sizeof(inode));
  return identity;
}
} // namespace

std::filesystem::path AbsolutePath(const std::filesystem::path& path)
{
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

int IdentityOf(const std::filesystem::path& path, FileIdentity& identity)
{
  struct stat status{};
  if (stat(path.c_str(), &status) != 0)
    return errno;
  identity = IdentityFrom(status);
  return 0;
}

HeldFolder::~HeldFolder()
{
  close();
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
  : mPath(std::move(other.mPath)), mIdentity(other.mIdentity),
    mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
  if (this != &other)
  {
    close();
    mPath = std::move(other.mPath);
    mIdentity = other.mIdentity;
    mDescriptor = std::exchange(other.mDescriptor, -1);
  }
  return *this;
}

void HeldFolder::close()
{
  if (mDescriptor >= 0)
    ::close(std::exchange(mDescriptor, -1));
}

namespace
{
int OpenFolderAt(int parent, const char* path, int& descriptor, FileIdentity& identity)
{
  const int opened = openat(parent, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0)
    return errno;
  struct stat status{};
  if (fstat(opened, &status) != 0)
  {
    const int error = errno;
    ::close(opened);
    return error;
  }
  descriptor = opened;
  identity = IdentityFrom(status);
  return 0;
}
} // namespace

int HeldFolder::open(const std::filesystem::path& path)
{
  close();
  mPath = path.empty() ? std::filesystem::path(".") : path;
  return OpenFolderAt(AT_FDCWD, mPath.c_str(), mDescriptor, mIdentity);
}

int HeldFolder::open(const HeldFolder& parent, const std::string& name)
{
  close();
  mPath = parent.pathOf(name);
  return OpenFolderAt(parent.mDescriptor, name.c_str(), mDescriptor, mIdentity);
}

int CreateNewFile(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  const int descriptor = openat(folder.descriptor(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return errno;
  struct stat status{};
  const int error = fstat(descriptor, &status) == 0 ? 0 : errno;
  close(descriptor);
  if (error == 0)
    identity = IdentityFrom(status);
  return error;
}

int RemoveFile(const HeldFolder& folder, const std::string& name)
{
  return unlinkat(folder.descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}

int IdentityIn(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  struct stat status{};
  if (fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  identity = IdentityFrom(status);
  return 0;
}

int MakeFolder(const HeldFolder& folder, const std::string& name)
{
  return mkdirat(folder.descriptor(), name.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFolder(const HeldFolder& folder, const std::string& name, const FileIdentity& identity)
{
  FileIdentity now;
  if (const int error = IdentityIn(folder, name, now); error != 0)
    return error;
  if (now != identity)
    return ENOENT;
  return unlinkat(folder.descriptor(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int WriteWholeFile(const HeldFolder& folder, const std::string& name, const std::string& text)
{
  errno = 0;
  const int descriptor = openat(folder.descriptor(), name.c_str(),
                                O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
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
int MoveWithoutReplacing(const HeldFolder& folder, const std::string& from, const std::string& to)
{
  return renameat2(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str(),
                   RENAME_NOREPLACE) == 0
           ? 0
           : errno;
}

int ExchangeFiles(const HeldFolder& folder, const std::string& first, const std::string& second)
{
  return renameat2(folder.descriptor(), first.c_str(), folder.descriptor(), second.c_str(),
                   RENAME_EXCHANGE) == 0
           ? 0
           : errno;
}

// A file system without these flags: only a plain rename, which cannot be undone.
bool Unsupported(int error)
{
  return error == EINVAL || error == ENOSYS;
}
} // namespace

int PlaceFile(const HeldFolder& folder, const std::string& from, const std::string& to,
              Placement& placement)
{
  placement = {};
  int error = MoveWithoutReplacing(folder, from, to);
  if (error == 0)
    placement.kind = Placement::Kind::Moved;
  if (error != EEXIST)
    return Unsupported(error) ? 0 : error;
  // The two swap: the old entry waits at the temporary name.
  if ((error = ExchangeFiles(folder, from, to)) != 0)
    return Unsupported(error) ? 0 : error;
  // Only a file or a link is replaced; a folder made meanwhile goes back.
  struct stat old{};
  error = fstatat(folder.descriptor(), from.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  if (error == 0 && (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)))
  {
    placement = {Placement::Kind::SetAside, from};
    return 0;
  }
  ExchangeFiles(folder, from, to);
  return error != 0 ? error : S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
}

int UndoPlacement(const HeldFolder& folder, const std::string& from, const std::string& to,
                  const Placement& placement)
{
  switch (placement.kind)
  {
  case Placement::Kind::Moved:
    return RenameFile(folder, to, from);
  case Placement::Kind::SetAside:
    return ExchangeFiles(folder, from, to);
  case Placement::Kind::Pending:
    break;
  }
  return 0;
}

int DiscardSetAside(const HeldFolder& folder, const Placement& placement)
{
  if (placement.kind != Placement::Kind::SetAside)
    return 0;
  return RemoveFile(folder, placement.aside);
}

int RenameFile(const HeldFolder& folder, const std::string& from, const std::string& to)
{
  return renameat(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str()) == 0 ? 0
                                                                                          : errno;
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
