/*
 * Checks that ValidUTF8 keeps valid UTF-8 unchanged and turns invalid bytes into U+FFFD, whose
 * UTF-8 encoding is r. In these cases each rejected byte becomes a replacement character of its
 * own.
 */
#include "host/system/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(UTF8Text, InvalidBytesBecomeReplacementCharacters)
{
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
    {"kick", "kick"},
    {"v\xC3\xA9", "v\xC3\xA9"},              // é, valid
    {"v\xE9.flac", "v" + r + ".flac"},       // Latin-1 é
    {"\xC0\xAF", r + r},                     // overlong '/'
    {"\xED\xA0\x80", r + r + r},             // a surrogate
    {"\xF4\x90\x80\x80", r + r + r + r},     // above U+10FFFF
    {"\xE2\x82", r + r},                     // cut short
    {"\xF0\x9F\x8E\xB8 gtr", "\xF0\x9F\x8E\xB8 gtr"},
  };
  // The input is streamed on failure, so any mismatch shows the raw bytes that were given.
  for (const auto& [text, expected] : cases)
  {
    EXPECT_EQ(ValidUTF8(text), expected) << text;
  }
}
