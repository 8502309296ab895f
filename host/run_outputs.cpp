#include "host/run_outputs.h"

#include "host/audio_file.h"
#include "host/destination_checks.h"
#include "host/host_error.h"
#include "host/system_calls.h"
#include "host/utf8_text.h"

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

// Creates a new empty file beside `destination` with a name of its own and the permissions a
// new file gets; returns its path. The name's length does not depend on the destination's, so
// a destination whose name fits has a temporary that fits too.
std::string CreateTemporaryBeside(const fs::path& destination)
{
  const std::string stem = PathToUTF8(destination.parent_path() / ".stavemark-") +
                           std::to_string(ProcessNumber()) + "-";
  for (int attempt = 0;; ++attempt)
  {
    const std::string path = stem + std::to_string(attempt) + ".partial";
    const int error = CreateNewFile(path);
    if (error == 0)
      return path;
    if (error != EEXIST)
      throw HostRunError(Shown(destination) + ": " + Reason(error));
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
void ProbeFolder(const fs::path& folder, const std::string& refusal)
{
  const fs::path probe = (folder.empty() ? fs::path(".") : folder) / ".stavemark-probe";
  const std::string stem = PathToUTF8(probe) + "." + std::to_string(ProcessNumber()) + "-";
  for (int attempt = 0;; ++attempt)
  {
    const std::string path = stem + std::to_string(attempt);
    const int error = CreateNewFile(path);
    if (error == 0)
    {
      std::error_code ignored;
      fs::remove(PathFromUTF8(path), ignored);
      return;
    }
    if (error != EEXIST)
      throw HostInputError(refusal + " (" + Reason(error) + ")");
  }
}

// Creates `folder` and any missing parents; returns the folders created, deepest first. When a
// level cannot be made, removes those it made and throws HostInputError with the system's reason.
std::vector<fs::path> CreateFolders(const fs::path& folder, const std::string& refusal)
{
  const auto refuse = [&](const std::string& reason) {
    return HostInputError(refusal + " (" + reason + ")");
  };
  std::error_code error;
  std::vector<fs::path> missing;
  for (fs::path level = folder; !level.empty() && !fs::exists(level, error);
       level = level.parent_path())
  {
    if (error)
      throw refuse(error.message());
    missing.push_back(level);
    if (level == level.parent_path())
      break;
  }
  std::vector<fs::path> created;
  for (auto level = missing.rbegin(); level != missing.rend(); ++level)
  {
    if (!fs::create_directory(*level, error))
    {
      const std::string reason = error ? error.message() : std::string("not a folder");
      std::error_code ignored;
      for (auto made = created.rbegin(); made != created.rend(); ++made)
        fs::remove(*made, ignored);
      throw refuse(reason);
    }
    created.push_back(*level);
  }
  return {created.rbegin(), created.rend()};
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

RunOutputs::RunOutputs(const std::string& outDir, const std::vector<std::string>& trackNames,
                       const std::string& reportPath)
{
  try
  {
    if (!outDir.empty())
    {
      const fs::path folder = PathFromUTF8(outDir);
      const std::string refusal = ValidUTF8(outDir) + ": cannot be used as the output folder";
      mCreatedFolders = CreateFolders(folder, refusal);
      std::error_code error;
      if (!fs::is_directory(folder, error))
        throw HostInputError(refusal + " (" + (error ? error.message() : "not a folder") + ")");
      ProbeFolder(folder, ValidUTF8(outDir) + ": cannot write into this folder");
      for (const std::string& name : trackNames)
      {
        const fs::path destination = OutputTrackPath(folder, name);
        CheckReplaceable(destination);
        CheckNameFits(destination);
        mTracks.push_back({PathToUTF8(destination), {}});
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
      ProbeFolder(folder, Shown(report) + ": cannot write into its folder");
      CheckNameFits(report);
      mReport.destination = reportPath;
    }
  }
  catch (...)
  {
    std::error_code ignored;
    for (const fs::path& folder : mCreatedFolders)
      fs::remove(folder, ignored);
    throw;
  }
}

RunOutputs::~RunOutputs()
{
  if (mCommitted)
    return;
  std::error_code ignored;
  if (!mReport.temporary.empty())
    fs::remove(PathFromUTF8(mReport.temporary), ignored);
  for (const File& file : mTracks)
    if (!file.temporary.empty())
      fs::remove(PathFromUTF8(file.temporary), ignored);
  for (const fs::path& folder : mCreatedFolders)
    fs::remove(folder, ignored);
}

std::string RunOutputs::writeTemporary(File& file)
{
  if (file.temporary.empty())
    file.temporary = CreateTemporaryBeside(PathFromUTF8(file.destination));
  return file.temporary;
}

void RunOutputs::writeTrack(std::size_t index, const AudioTrack& track)
{
  File& file = mTracks.at(index);
  WriteWaveFile(writeTemporary(file), track, file.destination);
}

std::unique_ptr<WaveWriter> RunOutputs::openTrack(std::size_t index, double sampleRate,
                                                  std::size_t channels)
{
  File& file = mTracks.at(index);
  return std::make_unique<WaveWriter>(writeTemporary(file), sampleRate, channels,
                                      file.destination);
}

void RunOutputs::writeReport(const std::string& text)
{
  if (mReport.destination.empty())
    return;
  const std::string path = writeTemporary(mReport);
  if (const int error = WriteWholeFile(path, text); error != 0)
    throw HostRunError(Shown(mReport.destination) + ": " + Reason(error));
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
    for (File* file : files)
    {
      Placement placement;
      if (const int error = PlaceFile(file->temporary, file->destination, placement); error != 0)
        throw fail(*file, error);
      if (placement.kind == Placement::Kind::Pending)
        forGood.push_back(file);
      else
        placed.emplace_back(file, placement);
    }
    for (const File* file : forGood)
      if (const int error = RenameFile(file->temporary, file->destination); error != 0)
        throw fail(*file, error);
  }
  catch (...)
  {
    // In reverse, each destination gets back what it held. Where that fails, the temporary
    // name may hold the old file now: it stays.
    for (auto entry = placed.rbegin(); entry != placed.rend(); ++entry)
      if (UndoPlacement(entry->first->temporary, entry->first->destination, entry->second) != 0)
        entry->first->temporary.clear();
    throw;
  }
  // The run is complete: the files that were replaced go.
  mCommitted = true;
  for (const auto& [file, placement] : placed)
    DiscardSetAside(placement);
}
