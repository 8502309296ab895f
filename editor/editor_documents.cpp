/*
 * Builds the JSON documents the editor page receives, and lists the user presets found in a
 * folder. The info document merges build constants with the facts the caller gathers. The snapshot
 * document converts each status record through InstanceStatusJSON and adds the fixed group and
 * track-type counts the page needs to lay out its choices.
 */
#include "editor/editor_documents.h"

#include "config/build_identity.h"
#include "config/product_texts.h"
#include "group/instance_status_json.h"
#include "platform/user_files.h"

#include <string_view>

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
  // An empty path yields no presets and creates no folder.
  if (folder.empty())
    return names;
  std::error_code error;
  // The error_code overload returns false on an error as well, so creation is also tried when the
  // check itself fails.
  if (!std::filesystem::exists(folder, error))
    CreateUserFolder(folder);
  constexpr std::string_view kExtension = ".fxp";
  // The error_code overloads keep iteration from throwing: a failed open or a failed step ends the
  // loop, keeping the names gathered so far.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error))
  {
    const std::u8string file = entry->path().filename().u8string();
    // The UTF-8 code units are copied byte for byte. For example, "Drums.fxp" becomes "Drums" once
    // the five-character suffix is cut off.
    const std::string name(file.begin(), file.end());
    if (name.size() >= kExtension.size() && name.ends_with(kExtension))
      names.emplace_back(name.substr(0, name.size() - kExtension.size()));
  }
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
