// The calls of system_calls.h on Linux.
#include "host/system/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// argv[0] is the program's name, so the range starts one past it; on Linux each argument's bytes
// are passed on unchanged.
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path RunningProgramPath()
{
  std::error_code error;
  // The kernel's link to the running executable; any error gives the empty path.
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
  // The inode's eight bytes fill the start of the 16-byte file field, and the rest stay zero from
  // FileIdentity's initializer, so two identities are equal exactly when device and inode match.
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
  // stat follows links; on failure its errno is returned and `identity` is left as it was.
  if (stat(path.c_str(), &status) != 0)
    return errno;
  identity = IdentityFrom(status);
  return 0;
}

HeldFolder::~HeldFolder()
{
  close();
}

// The source's descriptor becomes -1, so its destructor closes nothing and the descriptor is
// closed once.
HeldFolder::HeldFolder(HeldFolder&& other) noexcept
  : mPath(std::move(other.mPath)), mIdentity(other.mIdentity),
    mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
  // Without this guard a self-move would close the descriptor it then copies back.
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
  // -1 means nothing is held; it is set before the close, so a second call does nothing.
  if (mDescriptor >= 0)
    ::close(std::exchange(mDescriptor, -1));
}

namespace
{
int OpenFolderAt(int parent, const char* path, int& descriptor, FileIdentity& identity)
{
  // O_DIRECTORY makes anything but a folder fail with ENOTDIR; O_CLOEXEC keeps the descriptor from
  // programs the process starts.
  const int opened = openat(parent, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0)
    return errno;
  // The identity comes from the opened descriptor, so it is that of the folder actually held,
  // whatever the path leads to later.
  struct stat status{};
  if (fstat(opened, &status) != 0)
  {
    // errno is saved first because the close may overwrite it.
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
  // An empty path becomes ".", so openat gets a name and pathOf builds paths relative to the
  // current folder.
  mPath = path.empty() ? std::filesystem::path(".") : path;
  return OpenFolderAt(AT_FDCWD, mPath.c_str(), mDescriptor, mIdentity);
}

int HeldFolder::open(const HeldFolder& parent, const std::string& name)
{
  close();
  mPath = parent.pathOf(name);
  // The name is looked up through the parent's descriptor, so it is found in the held parent even
  // if the parent's path has since moved.
  return OpenFolderAt(parent.mDescriptor, name.c_str(), mDescriptor, mIdentity);
}

int CreateNewFile(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  // O_EXCL with O_CREAT fails with EEXIST on any taken name, a link included; 0666 is reduced by
  // the umask. The descriptor is closed at once, since only the identity is wanted.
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
  // Flags of 0 remove any entry but a folder; a link is removed, not its target.
  return unlinkat(folder.descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}

int IdentityIn(const HeldFolder& folder, const std::string& name, FileIdentity& identity)
{
  struct stat status{};
  // AT_SYMLINK_NOFOLLOW gives a link's own identity.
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
  // The identity is compared first, so a different entry now under the name is left alone and
  // ENOENT is reported. AT_REMOVEDIR removes only an empty folder.
  FileIdentity now;
  if (const int error = IdentityIn(folder, name, now); error != 0)
    return error;
  if (now != identity)
    return ENOENT;
  return unlinkat(folder.descriptor(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int WriteWholeFile(const HeldFolder& folder, const std::string& name, const std::string& text)
{
  // errno is cleared so that a write returning 0, which sets none, is reported as EIO below.
  errno = 0;
  // Without O_CREAT the file must already exist; O_NOFOLLOW makes a link at the name fail.
  const int descriptor = openat(folder.descriptor(), name.c_str(),
                                O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  std::size_t written = 0;
  // Short writes continue from where they stopped: for 10 bytes written as 6, the next write sends
  // the last 4 from offset 6.
  while (descriptor >= 0 && written < text.size())
  {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count <= 0)
      break;
    written += static_cast<std::size_t>(count);
  }
  // An open failure comes first, then a short write; a close failure counts only when nothing else
  // failed.
  const int error = descriptor < 0 ? errno : written < text.size() ? (errno ? errno : EIO) : 0;
  if (descriptor >= 0 && close(descriptor) != 0 && error == 0)
    return errno;
  return error;
}

namespace
{
int MoveWithoutReplacing(const HeldFolder& folder, const std::string& from, const std::string& to)
{
  // RENAME_NOREPLACE fails with EEXIST when `to` exists, leaving both names as they were.
  return renameat2(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str(),
                   RENAME_NOREPLACE) == 0
           ? 0
           : errno;
}

int ExchangeFiles(const HeldFolder& folder, const std::string& first, const std::string& second)
{
  // RENAME_EXCHANGE swaps the two entries at once; both must exist.
  return renameat2(folder.descriptor(), first.c_str(), folder.descriptor(), second.c_str(),
                   RENAME_EXCHANGE) == 0
           ? 0
           : errno;
}

// A file system without these flags: only a plain rename, which cannot be undone.
bool Unsupported(int error)
{
  // EINVAL when the file system refuses the flag, ENOSYS when the kernel lacks renameat2.
  return error == EINVAL || error == ENOSYS;
}
} // namespace

int PlaceFile(const HeldFolder& folder, const std::string& from, const std::string& to,
              Placement& placement)
{
  // A free destination gives Moved. Any error but EEXIST ends here: 0 with Pending where the flag
  // is unsupported, else that error with nothing moved.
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
  // After the swap the destination's old entry is at `from`: a regular file or link stays set
  // aside there.
  error = fstatat(folder.descriptor(), from.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  if (error == 0 && (S_ISREG(old.st_mode) || S_ISLNK(old.st_mode)))
  {
    placement = {Placement::Kind::SetAside, from};
    return 0;
  }
  // A second exchange puts both names back, then EISDIR for a folder, EEXIST for another kind of
  // entry, or fstatat's error.
  ExchangeFiles(folder, from, to);
  return error != 0 ? error : S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
}

int UndoPlacement(const HeldFolder& folder, const std::string& from, const std::string& to,
                  const Placement& placement)
{
  // Moved renames the new file back to `from`; SetAside swaps again, returning the old entry to
  // `to` and the new file to `from`; Pending moved nothing.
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

int RenameFile(const HeldFolder& folder, const std::string& from, const std::string& to)
{
  // renameat replaces an existing `to` in one step; a link there is replaced, not followed.
  return renameat(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str()) == 0 ? 0
                                                                                          : errno;
}

std::string FileNameKey(const std::string& name)
{
  // Linux names differ by case, so a name is its own key.
  return name;
}

NameLimits FolderNameLimits(const std::filesystem::path& folder)
{
  // Both limits are asked of the folder's own path, so they are those of the file system it lies
  // on.
  return {pathconf(folder.c_str(), _PC_NAME_MAX), pathconf(folder.c_str(), _PC_PATH_MAX)};
}

namespace
{
// The number a file holds, after `key` where one is given; nullopt where the file or the key
// is missing or holds no number (a cgroup without a limit holds "max").
std::optional<std::uint64_t> NumberIn(const char* path, const std::string& key = "")
{
  // With a key, words are skipped up to it and the next word is read: "MemAvailable: 123456 kB"
  // gives 123456. A missing file, a missing key or "max" fails the read.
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
  // Version 2's pair is tried first; a pair counts only when both its files give numbers.
  for (const auto& [limitPath, usagePath] :
       {std::pair("/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"),
        std::pair("/sys/fs/cgroup/memory/memory.limit_in_bytes",
                  "/sys/fs/cgroup/memory/memory.usage_in_bytes")})
  {
    const auto limit = NumberIn(limitPath);
    const auto usage = NumberIn(usagePath);
    // A usage above the limit gives 0 instead of wrapping: a limit of 1000 with 1200 used leaves
    // 0.
    if (limit && usage)
      return *limit > *usage ? *limit - *usage : 0;
  }
  return std::nullopt;
}
} // namespace

std::uint64_t AvailableMemoryBytes()
{
  // meminfo counts in kB, hence ×1024. Without a cgroup the minimum is `available` itself; with 8
  // GiB available and 1.5 GiB left in the cgroup, 1.5 GiB.
  const std::uint64_t available = NumberIn("/proc/meminfo", "MemAvailable:").value_or(0) * 1024;
  return std::min(available, CgroupRoomBytes().value_or(available));
}
