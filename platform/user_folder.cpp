#include "platform/user_folder.h"

#include <cstdlib>

std::filesystem::path UserDataFolder(std::string_view pluginName)
{
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/')
    return std::filesystem::path(dataHome) / pluginName;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0')
    return std::filesystem::path(home) / ".local" / "share" / pluginName;
  return {};
}
