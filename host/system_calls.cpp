#include "host/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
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

int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
  return MoveFileExW(PathFromUTF8(from).c_str(), PathFromUTF8(to).c_str(), 0) ? 0 : LastErrno();
}

int RenameFile(const std::string& from, const std::string& to)
{
  return MoveFileExW(PathFromUTF8(from).c_str(), PathFromUTF8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING)
           ? 0
           : LastErrno();
}

int ExchangeFiles(const std::string& first, const std::string& second)
{
  // No atomic exchange here: through a third name, undone step by step should one fail.
  const std::filesystem::path a = PathFromUTF8(first);
  const std::filesystem::path b = PathFromUTF8(second);
  std::filesystem::path aside = a;
  aside += L".exchange";
  if (!MoveFileExW(a.c_str(), aside.c_str(), 0))
    return LastErrno();
  if (!MoveFileExW(b.c_str(), a.c_str(), 0))
  {
    const int error = LastErrno();
    MoveFileExW(aside.c_str(), a.c_str(), 0);
    return error;
  }
  if (!MoveFileExW(aside.c_str(), b.c_str(), 0))
  {
    const int error = LastErrno();
    MoveFileExW(a.c_str(), b.c_str(), 0);
    MoveFileExW(aside.c_str(), a.c_str(), 0);
    return error;
  }
  return 0;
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

int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                         : errno;
}

int RenameFile(const std::string& from, const std::string& to)
{
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ExchangeFiles(const std::string& first, const std::string& second)
{
  return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0
           ? 0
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
