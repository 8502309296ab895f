#include "host/stavemark_host/run_outputs.h"

#include "host/stavemark_host/destination_checks.h"
#include "host/system/host_error.h"
#include "host/system/system_calls.h"
#include "host/system/utf8_text.h"
#include "host/tracks/audio_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

std::string Shown(const fs::path& path)
{
  return ValidUTF8(PathToUTF8(path));
}

std::string Reason(int error)
{
  return std::strerror(error);
}

// Creates a new empty file in the folder under a name of the run's own, `stem`, the process and
// the first free number, then `suffix`; gives its name and identity. The name's length does not
// depend on the destination's, so a destination whose name fits has a temporary that fits too.
// Returns 0 or the errno value of the failure.
int CreateNumbered(const HeldFolder& folder, const std::string& stem, const std::string& suffix,
                   std::string& name, FileIdentity& identity)
{
  for (int attempt = 0;; ++attempt)
  {
    name = stem + std::to_string(ProcessNumber()) + "-" + std::to_string(attempt) + suffix;
    const int error = CreateNewFile(folder, name, identity);
    if (error != EEXIST)
      return error;
  }
}

// The destination's name must fit its folder's file system, or the finished file could not be
// moved into place.
void CheckNameFits(const fs::path& destination)
{
  const fs::path folder =
    destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
  const NameLimits limits = FolderNameLimits(folder);
  const long longestName = limits.name;
  const long longestPath = limits.path;
  const auto nameLength = static_cast<long>(destination.filename().native().size());
  const auto pathLength = static_cast<long>(destination.native().size());
  if ((longestName > 0 && nameLength > longestName) ||
      (longestPath > 0 && pathLength >= longestPath))
    throw HostInputError(Shown(destination) + ": " + Reason(ENAMETOOLONG));
}

// Proves that the folder takes new files, as root too: a write to a read-only file system
// fails for every user.
void ProbeFolder(const HeldFolder& folder, const std::string& refusal)
{
  std::string name;
  FileIdentity ignored;
  if (const int error = CreateNumbered(folder, ".stavemark-probe.", "", name, ignored); error != 0)
    throw HostInputError(refusal + " (" + Reason(error) + ")");
  RemoveFile(folder, name);
}

// The folder with trailing separators dropped, so that its last level has a name.
fs::path WithoutTrailingSeparator(fs::path folder)
{
  while (!folder.has_filename() && folder.has_relative_path())
    folder = folder.parent_path();
  return folder;
}

// The destination must be free or a file that may be replaced.
void CheckReplaceable(const fs::path& destination)
{
  std::error_code error;
  const fs::file_status status = fs::symlink_status(destination, error);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
    throw HostInputError(Shown(destination) + ": the name is taken by " +
                         (fs::is_directory(status) ? "a folder" : "something that is not a file"));
}

} // namespace

// Opens `path` as the folder of the run's files, creating it and any missing parents, each in
// the one above it as that was opened; records the folders made, deepest last. When a level
// cannot be made or opened, throws HostInputError with the system's reason.
HeldFolder RunOutputs::holdFolder(const fs::path& path, const std::string& refusal)
{
  const auto refuse = [&](int error) {
    return HostInputError(refusal + " (" +
                          (error == ENOTDIR || error == EEXIST ? "not a folder" : Reason(error)) +
                          ")");
  };
  const fs::path folder = WithoutTrailingSeparator(path);
  std::error_code error;
  std::vector<std::string> missing;
  fs::path level = folder;
  for (; !level.empty() && !fs::exists(level, error); level = level.parent_path())
  {
    if (error)
      throw HostInputError(refusal + " (" + error.message() + ")");
    if (level == level.parent_path())
      break;
    missing.push_back(PathToUTF8(level.filename()));
  }
  HeldFolder current;
  if (const int failure = current.open(level); failure != 0)
    throw refuse(failure);
  for (auto name = missing.rbegin(); name != missing.rend(); ++name)
  {
    if (const int failure = MakeFolder(current, *name); failure != 0)
      throw refuse(failure);
    FileIdentity made;
    IdentityIn(current, *name, made);
    HeldFolder next;
    const int failure = next.open(current, *name);
    mCreatedFolders.push_back({std::move(current), *name, made});
    if (failure != 0)
      throw refuse(failure);
    current = std::move(next);
  }
  return current;
}

RunOutputs::RunOutputs(const std::string& outDir, const std::vector<std::string>& trackNames,
                       const std::string& reportPath)
{
  try
  {
    if (!outDir.empty())
    {
      const fs::path folder = PathFromUTF8(outDir);
      mOutFolder.held =
        holdFolder(folder, ValidUTF8(outDir) + ": cannot be used as the output folder");
      mOutFolder.moved =
        ValidUTF8(outDir) + ": the output folder was moved or replaced during the run";
      ProbeFolder(mOutFolder.held, ValidUTF8(outDir) + ": cannot write into this folder");
      for (const std::string& name : trackNames)
      {
        const fs::path destination = OutputTrackPath(folder, name);
        CheckReplaceable(destination);
        CheckNameFits(destination);
        mTracks.push_back({PathToUTF8(destination), "the output of \"" + ValidUTF8(name) + "\"",
                           &mOutFolder, PathToUTF8(OutputTrackPath({}, name)), {}, {}});
      }
    }
    if (!reportPath.empty() && reportPath != "-")
    {
      const fs::path report = PathFromUTF8(reportPath);
      CheckReplaceable(report);
      const fs::path folder = report.parent_path();
      if (!folder.empty())
      {
        std::error_code error;
        const fs::file_status status = fs::status(folder, error);
        if (!fs::is_directory(status))
          throw HostInputError(Shown(report) + ": " +
                               (error && status.type() != fs::file_type::not_found
                                  ? error.message()
                                  : std::string("its folder does not exist")));
      }
      if (const int error = mReportFolder.held.open(folder); error != 0)
        throw HostInputError(Shown(report) + ": " + Reason(error));
      mReportFolder.moved = Shown(report) + ": its folder was moved or replaced during the run";
      ProbeFolder(mReportFolder.held, Shown(report) + ": cannot write into its folder");
      CheckNameFits(report);
      mReport = {reportPath, "the report", &mReportFolder, PathToUTF8(report.filename()), {}, {}};
    }
  }
  catch (...)
  {
    removeCreatedFolders();
    throw;
  }
}

// Deepest first, each let go before it is removed: Windows removes a folder only once no handle
// holds it.
void RunOutputs::removeCreatedFolders()
{
  mOutFolder.held = HeldFolder();
  for (auto made = mCreatedFolders.rbegin(); made != mCreatedFolders.rend(); ++made)
  {
    RemoveFolder(made->parent, made->name, made->identity);
    made->parent = HeldFolder();
  }
  mCreatedFolders.clear();
}

RunOutputs::~RunOutputs()
{
  if (mCommitted)
    return;
  if (!mReport.temporary.empty())
    RemoveFile(mReport.folder->held, mReport.temporary);
  for (const File& file : mTracks)
    if (!file.temporary.empty())
      RemoveFile(file.folder->held, file.temporary);
  removeCreatedFolders();
}

void RunOutputs::checkInPlace(const Folder& folder)
{
  if (!folder.held.stillAtPath())
    throw HostRunError(folder.moved);
}

const std::string& RunOutputs::makeTemporary(File& file)
{
  if (!file.temporary.empty())
    return file.temporary;
  checkInPlace(*file.folder);
  const int error = CreateNumbered(file.folder->held, ".stavemark-", ".partial", file.temporary,
                                   file.written);
  if (error != 0)
  {
    file.temporary.clear();
    throw HostRunError(ValidUTF8(file.destination) + ": " + Reason(error));
  }
  return file.temporary;
}

void RunOutputs::writeTrack(std::size_t index, const AudioTrack& track)
{
  const std::unique_ptr<WaveWriter> writer =
    openTrack(index, track.sampleRate, track.channels.size());
  WriteFrames(*writer, track);
}

std::unique_ptr<WaveWriter> RunOutputs::openTrack(std::size_t index, double sampleRate,
                                                  std::size_t channels)
{
  File& file = mTracks.at(index);
  const std::string& temporary = makeTemporary(file);
  return std::make_unique<WaveWriter>(file.folder->held, temporary, sampleRate, channels,
                                      file.destination);
}

void RunOutputs::writeReport(const std::string& text)
{
  if (mReport.destination.empty())
    return;
  const std::string& temporary = makeTemporary(mReport);
  if (const int error = WriteWholeFile(mReport.folder->held, temporary, text); error != 0)
    throw HostRunError(Shown(mReport.destination) + ": " + Reason(error));
}

// Each destination must now be the very file written for it: two destinations that name one
// file (a name only the file system knows for another) leave one of them holding the other's.
void RunOutputs::checkEveryFileInPlace(const std::vector<File*>& files) const
{
  for (const File* file : files)
  {
    FileIdentity found;
    if (IdentityIn(file->folder->held, file->name, found) == 0 && found == file->written)
      continue;
    for (const File* other : files)
      if (other != file && other->written == found)
        throw HostInputError(ValidUTF8(file->destination) + ": " + other->role +
                             " and " + file->role + " would be the same file");
    throw HostRunError(ValidUTF8(file->destination) +
                       ": replaced by another program during the run");
  }
}

void RunOutputs::commit()
{
  std::vector<File*> files;
  for (File& file : mTracks)
    files.push_back(&file);
  if (!mReport.destination.empty())
    files.push_back(&mReport);
  for (const File* file : files)
    if (file->temporary.empty())
      throw HostRunError(Shown(file->destination) + ": was not written");

  // Every move that can be undone first; replacements that cannot come last, once nothing
  // else can fail before them.
  std::vector<std::pair<File*, Placement>> placed;
  std::vector<File*> forGood;
  try
  {
    const auto fail = [](const File& file, int error) {
      return HostRunError(Shown(file.destination) + ": " + Reason(error));
    };
    // Nothing moves unless every folder is still where it was checked.
    for (const File* file : files)
      checkInPlace(*file->folder);
    for (File* file : files)
    {
      checkInPlace(*file->folder);
      Placement placement;
      if (const int error = PlaceFile(file->folder->held, file->temporary, file->name, placement);
          error != 0)
        throw fail(*file, error);
      if (placement.kind == Placement::Kind::Pending)
        forGood.push_back(file);
      else
        placed.emplace_back(file, placement);
    }
    for (const File* file : forGood)
    {
      checkInPlace(*file->folder);
      if (const int error = RenameFile(file->folder->held, file->temporary, file->name);
          error != 0)
        throw fail(*file, error);
    }
    checkEveryFileInPlace(files);
  }
  catch (...)
  {
    // In reverse, each destination gets back what it held. Where that fails, the temporary
    // name may hold the old file now: it stays.
    for (auto entry = placed.rbegin(); entry != placed.rend(); ++entry)
    {
      File& file = *entry->first;
      if (UndoPlacement(file.folder->held, file.temporary, file.name, entry->second) != 0)
        file.temporary.clear();
    }
    throw;
  }
  // The run is complete: the files that were replaced go.
  mCommitted = true;
  for (const auto& [file, placement] : placed)
    DiscardSetAside(file->folder->held, placement);
}
