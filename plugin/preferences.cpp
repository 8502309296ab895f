#include "plugin/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "config/build_identity.h"
#include "platform/user_folder.h"
#include "plugin/brimel_stavemark.h"

namespace
{

constexpr const char* kFileName = "preferences.json";

// Creates the folder and any missing parents with mode 0755 (the umask is left alone).
void CreateFolder(const std::filesystem::path& folder)
{
  std::filesystem::path partial;
  for (const auto& part : folder)
  {
    partial /= part;
    ::mkdir(partial.c_str(), 0755);
  }
}

bool WriteFully(int fd, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size())
  {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0)
      return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

int ReadPreferences(const std::filesystem::path& folder)
{
  if (folder.empty())
    return 0;
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0)
    CreateFolder(folder);

  std::ifstream file(folder / kFileName, std::ios::binary);
  const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
  if (!document.is_object())
    return 0;
  const auto dark = document.find("dark");
  if (dark == document.end())
    return 0;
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
  return 0;
}

bool WritePreferences(const std::filesystem::path& folder, int mode)
{
  if (folder.empty())
    return false;
  const std::string text = nlohmann::json{{"dark", mode}}.dump();
  std::string temporary = (folder / kFileName).string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return false;
  const bool written = ::fchmod(fd, 0644) == 0 && WriteFully(fd, text);
  const bool closed = ::close(fd) == 0;
  if (written && closed && std::rename(temporary.c_str(), (folder / kFileName).c_str()) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}

int BrimelStavemark::LoadPreferences()
{
  return ReadPreferences(UserDataFolder(kPluginName));
}

void BrimelStavemark::SavePreferences(int mode)
{
  std::lock_guard lock(mPreferencesMutex);
  WritePreferences(UserDataFolder(kPluginName), mode);
}
