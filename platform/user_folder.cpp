/*
 * Finds a plug-in's per-user data folder: local application data on Windows, XDG_DATA_HOME or
 * ~/.local/share elsewhere. An empty path means none was found.
 */
#include "platform/user_folder.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

std::filesystem::path UserDataFolder(std::string_view pluginName)
{
  wchar_t localData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localData) !=
      S_OK)
    return {};
  // The bytes are read as UTF-8 rather than in the narrow code page.
  const std::u8string name(pluginName.begin(), pluginName.end());
  return std::filesystem::path(localData) / name;
}
#else
#include <cstdlib>

std::filesystem::path UserDataFolder(std::string_view pluginName)
{
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG specification requires.
  if (dataHome && dataHome[0] == '/')
    return std::filesystem::path(dataHome) / pluginName;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0')
    return std::filesystem::path(home) / ".local" / "share" / pluginName;
  return {};
}
#endif
