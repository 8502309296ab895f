/*
 * Checks how the per-user preferences file, which holds one integer dark-mode setting, is read,
 * created and written. ReadPreferences turns the file's content into a mode or 0. Constructing a
 * RecordingStavemark creates the folder and loads the mode into mDark. SavePreferences and
 * WritePreferences replace the file with compact JSON. Each test runs under its own
 * ScopedDataHome, so the folder starts absent and no file carries over between tests.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "plugin/preferences.h"
#include "plugin_test_support.h"

namespace
{

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // ReadPreferences runs; binary mode keeps the bytes exactly as given.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace

TEST(Preferences, ContentGivesTheModeOrZero)
{
  ScopedDataHome home;
  std::filesystem::create_directories(home.folder());
  struct Case
  {
    const char* content;
    int mode;
  };
  // Any integer that fits an int comes back unchanged, even -1 or 7; strings, booleans, fractions,
  // values past the int range, a non-object, empty text and truncated JSON all give 0.
  const Case cases[] = {
    {R"({"dark":1})", 1},     {R"({"dark":2})", 2},   {R"({"dark":7})", 7},
    {R"({"dark":-1})", -1},   {R"({"dark":"x"})", 0}, {R"({"dark":"2"})", 0},
    {R"({"dark":true})", 0},  {R"({"dark":1.5})", 0}, {R"({"dark":1e300})", 0},
    {R"({"dark":99999999999})", 0},                   {R"({})", 0},
    {"[1]", 0},               {"", 0},                {R"({"dark":)", 0},
  };
  for (const Case& c : cases)
  {
    WriteFile(home.folder() / "preferences.json", c.content);
    EXPECT_EQ(ReadPreferences(home.folder()), c.mode) << c.content;
  }
  std::filesystem::remove(home.folder() / "preferences.json");
  EXPECT_EQ(ReadPreferences(home.folder()), 0);
}

TEST(Preferences, LoadCreatesTheMissingFolderAndSaveWritesCompactJSON)
{
  ScopedDataHome home;
  ASSERT_FALSE(std::filesystem::exists(home.folder()));
  RecordingStavemark plugin;
  EXPECT_EQ(plugin.mDark, 0);
  struct stat status;
  ASSERT_EQ(::stat(home.folder().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777 & ~0755u, 0u);  // 0755, less what the umask takes

  plugin.SavePreferences(2);
  EXPECT_EQ(ReadFile(home.folder() / "preferences.json"), R"({"dark":2})");
  RecordingStavemark second;
  EXPECT_EQ(second.mDark, 2);
  second.SavePreferences(1);
  EXPECT_EQ(ReadFile(home.folder() / "preferences.json"), R"({"dark":1})");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.folder()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST(Preferences, SavingIntoARemovedFolderFailsQuietly)
{
  ScopedDataHome home;
  RecordingStavemark plugin;
  // With the folder removed after construction, saving does not recreate it, does not throw, and
  // reports failure only through WritePreferences returning false.
  std::filesystem::remove_all(home.folder());
  EXPECT_NO_THROW(plugin.SavePreferences(2));
  EXPECT_FALSE(std::filesystem::exists(home.folder()));
  EXPECT_FALSE(WritePreferences(home.folder(), 2));
}
