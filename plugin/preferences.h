#pragma once

#include <filesystem>

// The per-user preferences file, "preferences.json" in the plug-in's folder, holding the
// editor's UI mode as {"dark":N}: 0 automatic, 1 light, 2 dark.

// The stored mode; creates the folder (mode 0755) when it is missing. A missing, unreadable
// or malformed file, or a "dark" that is not an integer number within int, gives 0.
int ReadPreferences(const std::filesystem::path& folder);

// Replaces the file with {"dark":mode}, written to a temporary file in the folder and renamed
// over the old one, so readers never see half a file. False when that fails; the folder is
// not created here.
bool WritePreferences(const std::filesystem::path& folder, int mode);
