#pragma once

#include <filesystem>
#include <string>

// The few file operations the plug-in does in its per-user folder, through the system's own
// calls: POSIX modes on Linux and macOS, the wide-character API on Windows, whose paths are
// not in the narrow code page.

// Creates the folder and any missing parents (mode 0755 on POSIX, the umask left alone).
// Failures are left to the caller's next use of the folder.
void CreateUserFolder(const std::filesystem::path& folder);

// Replaces the file with text, written to a temporary file beside it and renamed over it, so a
// reader sees the old file or the new one whole (mode 0644 on POSIX). False when it could not
// be written; the old file then stays.
bool ReplaceUserFile(const std::filesystem::path& file, const std::string& text);
