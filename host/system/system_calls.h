#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The system calls of the offline host, by UTF-8 paths or by names in a held folder: POSIX calls
// on Linux, the wide-character API on Windows. Those that write files return 0 or an errno value.

// The program's arguments after its name, in UTF-8 (on Windows from the wide command line:
// argv is in the system's code page there).
std::vector<std::string> ProgramArguments(int argc, char** argv);
// The running program's own file; empty when the system does not say.
std::filesystem::path RunningProgramPath();

// The process's number, for names of its own.
long ProcessNumber();

// What a file is, whatever its path or name: device and inode on Linux, volume and file index
// on Windows.
struct FileIdentity
{
  std::uint64_t volume = 0;
  std::array<unsigned char, 16> file{};
  bool operator==(const FileIdentity&) const = default;
};
// The path made absolute as the system makes it (on Windows a \\?\ path stays as it is, which
// std::filesystem takes for a relative one); the path as it is where that fails.
std::filesystem::path AbsolutePath(const std::filesystem::path& path);
// The identity of the file or folder a path leads to, links followed.
int IdentityOf(const std::filesystem::path& path, FileIdentity& identity);

// A folder opened once and held until the object goes: the files of a run are made, moved and
// removed by name in the folder that was checked, wherever its path leads meanwhile (on Linux by
// its descriptor; on Windows by its path, after stillAtPath() proved it still leads there).
class HeldFolder
{
public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;

  // Opens the folder at `path`, links followed; ENOTDIR for anything else.
  int open(const std::filesystem::path& path);
  // Opens the folder `name` in `parent`.
  int open(const HeldFolder& parent, const std::string& name);
  // Whether the path it was opened by still leads to it.
  bool stillAtPath() const;
  const std::filesystem::path& path() const { return mPath; }
  const FileIdentity& identity() const { return mIdentity; }
  // The file `name` in it, by its path.
  std::filesystem::path pathOf(const std::string& name) const;
#ifndef _WIN32
  int descriptor() const { return mDescriptor; }
#endif

private:
  void close();

  std::filesystem::path mPath;
  FileIdentity mIdentity;
#ifdef _WIN32
  void* mHandle = nullptr;
#else
  int mDescriptor = -1;
#endif
};

// The calls below act on names in a held folder.
// Creates a new empty file; EEXIST when the name is taken. Gives the new file's identity.
int CreateNewFile(const HeldFolder& folder, const std::string& name, FileIdentity& identity);
// Removes a file (a link itself, not its target).
int RemoveFile(const HeldFolder& folder, const std::string& name);
// The identity of the entry `name`, a link itself on Linux.
int IdentityIn(const HeldFolder& folder, const std::string& name, FileIdentity& identity);
// Creates the folder `name`.
int MakeFolder(const HeldFolder& folder, const std::string& name);
// Removes the empty folder `name` if it is still the folder of that identity.
int RemoveFolder(const HeldFolder& folder, const std::string& name, const FileIdentity& identity);
// Writes text as the whole content of an existing file.
int WriteWholeFile(const HeldFolder& folder, const std::string& name, const std::string& text);
// A finished file moved onto its destination so that the move can be undone until the run is
// complete; what the destination held waits meanwhile at `aside`, a name of the run's own.
struct Placement
{
  enum class Kind
  {
    Pending,  // nothing moved: the destination can only be replaced for good, by RenameFile
    Moved,    // the destination was free
    SetAside, // the destination's old file (or link) waits at `aside`
  };
  Kind kind = Kind::Pending;
  std::string aside;
};
// Moves `from` onto `to`; returns 0, or an errno value with nothing changed. Refuses a folder
// (EISDIR) and, on Windows, a read-only file (EACCES) and one another program holds open
// (EBUSY). Returns 0 with Kind::Pending for a destination no undoable move can replace: a link
// that the system resolves when it is moved (Wine), a file system without the calls needed.
int PlaceFile(const HeldFolder& folder, const std::string& from, const std::string& to,
              Placement& placement);
// Puts back what `to` held before PlaceFile; the new file returns to `from` or is dropped.
int UndoPlacement(const HeldFolder& folder, const std::string& from, const std::string& to,
                  const Placement& placement);
// The run is complete: removes the old file set aside, as an entry of its own (a link goes, its
// target stays).
int DiscardSetAside(const HeldFolder& folder, const Placement& placement);
// Moves `from` to `to`, replacing what is there (a link, not its target).
int RenameFile(const HeldFolder& folder, const std::string& from, const std::string& to);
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
