#pragma once

#include "group/instance_status.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What the editor information tells the page about the instance and the build.
struct EditorInfoFacts
{
  int dark = 0;
  std::vector<std::string> factoryPresets;
  int numChans = 2;
  std::string trackName;
  std::string version;
};

// The editor information document (tag -2).
nlohmann::json EditorInfoDocument(const EditorInfoFacts& facts);

// The user presets in a folder: the names of its entries that end in ".fxp" (case-sensitive),
// without that ending, in the order the folder lists them. Creates the folder (one level, mode
// 0755) when it is missing; empty when it cannot be read.
std::vector<std::string> ScanPresetFolder(const std::filesystem::path& folder);

// The snapshot of every instance of the process as the instance localID sends it (tag -1).
nlohmann::json InstanceSnapshotDocument(std::uint64_t localID,
                                        const std::vector<InstanceStatus>& records);
