#include "host/stavemark_host/destination_checks.h"

#include "host/stavemark_host/device_names.h"
#include "host/stavemark_host/report_destination.h"
#include "host/system/host_error.h"
#include "host/system/system_calls.h"
#include "host/system/utf8_text.h"

#include <system_error>

namespace
{
namespace fs = std::filesystem;

std::string Shown(const fs::path& path)
{
  return ValidUTF8(PathToUTF8(path));
}

// Where a path leads, the same for every spelling of it (through "." or "..", links, a bind
// mount, another drive letter or a \\?\ prefix for one folder): the identity of its deepest
// level that exists, links followed, and the rest of it, as the system compares names.
struct Location
{
  FileIdentity existing;
  std::string rest;
  bool operator==(const Location&) const = default;
};

Location LocationOf(const fs::path& path)
{
  const fs::path absolute = AbsolutePath(path);
  fs::path level = absolute;
  fs::path rest;
  for (FileIdentity identity;; level = level.parent_path())
  {
    if (IdentityOf(level, identity) == 0)
      return {identity, FileNameKey(PathToUTF8(rest.lexically_normal()))};
    if (!level.has_relative_path())
      return {{}, FileNameKey(PathToUTF8(absolute.lexically_normal()))};
    rest = rest.empty() ? level.filename() : level.filename() / rest;
  }
}

struct NamedFile
{
  explicit NamedFile(fs::path filePath, std::string what = {})
    : path(std::move(filePath)), location(LocationOf(path)), role(std::move(what))
  {
  }

  // Also a file reached by two names that do not resolve alike (a short name on Windows).
  bool sameAs(const NamedFile& other) const
  {
    std::error_code error; // false when either is missing
    return location == other.location || fs::equivalent(path, other.path, error);
  }

  fs::path path;
  Location location;
  std::string role; // what the run writes there, as a refusal names it
};

} // namespace

fs::path OutputTrackPath(const fs::path& folder, const std::string& name)
{
  return folder / PathFromUTF8(name + ".wav");
}

void CheckDestinations(const std::string& outDir, const std::vector<TrackInfo>& tracks,
                       const std::string& reportPath)
{
  // First: a device's name would make a destination seem to be the same file as another.
  CheckNoDeviceNames(outDir, tracks, reportPath);
  std::vector<NamedFile> destinations;
  if (!outDir.empty())
    for (const TrackInfo& track : tracks)
      destinations.emplace_back(OutputTrackPath(PathFromUTF8(outDir), track.name),
                                "the output of \"" + ValidUTF8(track.name) + "\"");
  const bool reportFile = !reportPath.empty() && reportPath != "-";
  if (reportFile)
    destinations.emplace_back(PathFromUTF8(reportPath), "the report");
  if (destinations.empty())
    return;
  std::vector<NamedFile> trackFiles;
  for (const TrackInfo& track : tracks)
    if (!track.file.empty())
      trackFiles.emplace_back(PathFromUTF8(track.file));

  for (auto destination = destinations.begin(); destination != destinations.end(); ++destination)
  {
    for (const NamedFile& track : trackFiles)
      if (destination->sameAs(track))
        throw HostInputError(Shown(destination->path) + ": would replace the track " +
                             Shown(track.path));
    for (auto earlier = destinations.begin(); earlier != destination; ++earlier)
      if (destination->sameAs(*earlier))
        throw HostInputError(Shown(destination->path) + ": " + earlier->role + " and " +
                             destination->role + " would be the same file");
  }
  if (reportFile)
    CheckReportReplaces(reportPath);
}
