#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The system calls of the offline host, by UTF-8 paths: POSIX calls on Linux, the
// wide-character API on Windows. Those that write files return 0 or an errno value.

// The program's arguments after its name, in UTF-8 (on Windows from the wide command line:
// argv is in the system's code page there).
std::vector<std::string> ProgramArguments(int argc, char** argv);
// The running program's own file; empty when the system does not say.
std::filesystem::path RunningProgramPath();

// The process's number, for names of its own.
long ProcessNumber();
// Creates a new empty file; EEXIST when the name is taken.
int CreateNewFile(const std::string& path);
// Writes text as the whole content of an existing file.
int WriteWholeFile(const std::string& path, const std::string& text);
// Moves `from` to `to` when `to` does not exist (EEXIST when it does; EINVAL or ENOSYS where
// the file system cannot tell).
int MoveWithoutReplacing(const std::string& from, const std::string& to);
// Moves `from` to `to`, replacing what is there.
int RenameFile(const std::string& from, const std::string& to);
// Swaps the two files' names (EINVAL or ENOSYS where the file system cannot).
int ExchangeFiles(const std::string& first, const std::string& second);
// The longest file name and path the folder's file system takes, 0 where it does not say.
struct NameLimits
{
  long name = 0;
  long path = 0;
};
NameLimits FolderNameLimits(const std::filesystem::path& folder);

// The memory the system can give the process now without swapping, in bytes (within its
// container's limit, where it has one); 0 where the system does not say.
std::uint64_t AvailableMemoryBytes();

// A name (or path) as the system compares names: on Windows, whose file systems take names that
// differ only in case for one, in upper case; elsewhere as it is.
std::string FileNameKey(const std::string& name);

// A path from UTF-8 text, and back: the narrow strings of std::filesystem are in the system's
// code page on Windows.
std::filesystem::path PathFromUTF8(const std::string& text);
std::string PathToUTF8(const std::filesystem::path& path);
