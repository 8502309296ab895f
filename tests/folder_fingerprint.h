#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// What a folder holds, entry by entry, in a few words each: kind, permissions, size, a hash of
// the content and, for a link, its target. Comparing two of them names the entries that differ
// without printing files that may be megabytes long.
using FolderFingerprint = std::map<std::string, std::string>;

inline std::uint64_t ContentHash(const std::filesystem::path& file)
{
  std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a
  std::ifstream stream(file, std::ios::binary);
  char buffer[65536];
  while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0)
  {
    for (std::streamsize i = 0; i < stream.gcount(); ++i)
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001b3ULL;
    if (!stream)
      break;
  }
  return hash;
}

inline FolderFingerprint TakeFingerprint(const std::filesystem::path& folder)
{
  namespace fs = std::filesystem;
  FolderFingerprint entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
  {
    const fs::file_status status = entry.symlink_status();
    std::ostringstream description;
    description << "type " << static_cast<int>(status.type()) << ", mode " << std::oct
                << static_cast<int>(status.permissions()) << std::dec;
    if (fs::is_symlink(status))
      description << ", to " << fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status))
      description << ", " << entry.file_size() << " bytes, hash " << std::hex
                  << ContentHash(entry.path());
    entries[entry.path().lexically_relative(folder).string()] = description.str();
  }
  return entries;
}

// Succeeds when the folder holds what `before` recorded; else names what was added, removed or
// changed, a line each, up to a few.
inline ::testing::AssertionResult FolderUnchanged(const std::filesystem::path& folder,
                                                  const FolderFingerprint& before)
{
  constexpr int kShown = 8;
  const FolderFingerprint after = TakeFingerprint(folder);
  std::ostringstream changes;
  int count = 0;
  const auto note = [&](const char* what, const std::string& name, const std::string& detail) {
    if (count++ < kShown)
      changes << "\n  " << what << " " << name << " (" << detail << ")";
  };
  for (const auto& [name, description] : before)
  {
    const auto found = after.find(name);
    if (found == after.end())
      note("removed", name, description);
    else if (found->second != description)
      note("changed", name, description + " -> " + found->second);
  }
  for (const auto& [name, description] : after)
    if (!before.contains(name))
      note("added", name, description);
  if (count == 0)
    return ::testing::AssertionSuccess();
  if (count > kShown)
    changes << "\n  and " << count - kShown << " more";
  return ::testing::AssertionFailure() << folder.string() << " changed:" << changes.str();
}
