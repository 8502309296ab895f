// The calls of system_calls.h on Windows, over the wide-character API.
#include "host/system/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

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
