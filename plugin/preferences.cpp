/*
 * LoadPreferences and SavePreferences find the user data folder from kPluginName and pass it to
 * ReadPreferences and WritePreferences. Saves run under mPreferencesMutex, but loads take no lock.
 */
#include "plugin/preferences.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "config/build_identity.h"
#include "platform/user_files.h"
#include "platform/user_folder.h"
#include "plugin/brimel_stavemark.h"

namespace
{

constexpr const char* kFileName = "preferences.json";

} // namespace

int ReadPreferences(const std::filesystem::path& folder)
{
  // An empty folder gives 0 without touching the disk.
  if (folder.empty())
    return 0;
  std::error_code error;
  // The error_code overload makes a failed check count as missing instead of throwing.
  if (!std::filesystem::exists(folder, error))
    CreateUserFolder(folder);

  std::ifstream file(folder / kFileName, std::ios::binary);
  // With exceptions off, a missing file or bad JSON yields a discarded value, which is not an
  // object.
  const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
  if (!document.is_object())
    return 0;
  const auto dark = document.find("dark");
  if (dark == document.end())
    return 0;
  // Non-negative integers report as unsigned, so this branch comes first. For example, 3000000000
  // exceeds INT_MAX and gives 0.
  if (dark->is_number_unsigned())
  {
    const auto value = dark->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(value) : 0;
  }
  if (dark->is_number_integer())
  {
    const auto value = dark->get<std::int64_t>();
    return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : 0;
  }
  // Floats, strings, booleans and null fall through to 0.
  return 0;
}

bool WritePreferences(const std::filesystem::path& folder, int mode)
{
  if (folder.empty())
    return false;
  return ReplaceUserFile(folder / kFileName, nlohmann::json{{"dark", mode}}.dump());
}

int BrimelStavemark::LoadPreferences()
{
  return ReadPreferences(UserDataFolder(kPluginName));
}

void BrimelStavemark::SavePreferences(int mode)
{
  // Keeps saves from several threads from replacing the file at once.
  std::lock_guard lock(mPreferencesMutex);
  WritePreferences(UserDataFolder(kPluginName), mode);
}
