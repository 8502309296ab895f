#include "editor/editor_documents.h"

#include "config/build_identity.h"
#include "config/product_texts.h"
#include "group/instance_status_json.h"

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace
{

constexpr int kEditorWidth = 800;
constexpr int kEditorHeight = 600;
constexpr int kNumGroups = 8;
constexpr int kTrackTypeCount = 13;

} // namespace

nlohmann::json EditorInfoDocument(const EditorInfoFacts& facts)
{
  return nlohmann::json{{"buildDate", kBuildDateText},  {"copyright", kCopyrightText},
                        {"dark", facts.dark},           {"factoryPresets", facts.factoryPresets},
                        {"height", kEditorHeight},      {"manufacturer", kMfrName},
                        {"name", kPluginName},          {"numChans", facts.numChans},
                        {"trackname", facts.trackName}, {"version", facts.version},
                        {"width", kEditorWidth}};
}

std::vector<std::string> ScanPresetFolder(const std::filesystem::path& folder)
{
  std::vector<std::string> names;
  if (folder.empty())
    return names;
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0)
    ::mkdir(folder.c_str(), 0755);
  DIR* directory = ::opendir(folder.c_str());
  if (!directory)
    return names;
  constexpr std::string_view kExtension = ".fxp";
  while (const dirent* entry = ::readdir(directory))
  {
    const std::string_view name = entry->d_name;
    if (name.size() >= kExtension.size() && name.ends_with(kExtension))
      names.emplace_back(name.substr(0, name.size() - kExtension.size()));
  }
  ::closedir(directory);
  return names;
}

nlohmann::json InstanceSnapshotDocument(std::uint64_t localID,
                                        const std::vector<InstanceStatus>& records)
{
  nlohmann::json instances = nlohmann::json::array();
  for (const InstanceStatus& record : records)
    instances.push_back(InstanceStatusJSON(record));
  return nlohmann::json{{"type", "snapshot"},
                        {"numGroups", kNumGroups},
                        {"canEditInstanceTrackType", true},
                        {"trackTypeCount", kTrackTypeCount},
                        {"localID", localID},
                        {"instances", std::move(instances)}};
}
