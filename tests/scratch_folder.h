#pragma once

#include <filesystem>
#include <random>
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
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;)
    {
      mPath = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(mPath, error))
        return;
      if (error)
        throw std::system_error(error, "create " + mPath.string());
    }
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
