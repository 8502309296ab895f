#pragma once

#include <cerrno>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

// A folder of the test's own under the system's temporary folder, removed with its content when
// the object goes. Its name is unique, so runs of the same test at once (two CI tiers, two
// clones on one machine) never touch each other's files.
class ScratchFolder
{
public:
  explicit ScratchFolder(const std::string& prefix = "stavemark")
  {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    mPath = pattern;
  }
  ~ScratchFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return mPath; }

private:
  std::filesystem::path mPath;
};
