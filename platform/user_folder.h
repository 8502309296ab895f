#pragma once

#include <filesystem>
#include <string_view>

// The plug-in's per-user data folder: $XDG_DATA_HOME/<pluginName> when XDG_DATA_HOME is set
// to an absolute path, else $HOME/.local/share/<pluginName>. Empty when neither is known.
// Tests point it elsewhere by setting XDG_DATA_HOME. On Windows: the user's local
// application-data folder, then <pluginName> (UTF-8); empty when the system names none.
std::filesystem::path UserDataFolder(std::string_view pluginName);
