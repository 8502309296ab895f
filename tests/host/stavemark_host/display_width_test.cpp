#include "host/stavemark_host/display_width.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

TEST(DisplayWidth, CountsTheColumnsATerminalGivesEachCharacter)
{
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"lead vox.wav", 12},
      {"\xE9\xBC\x93\xE3\x81\xAE\xE9\x9F\xB3.wav", 10},           // 鼓の音: Han and hiragana
      {"\xEB\x93\x9C\xEB\x9F\xBC", 4},                            // 드럼: Hangul syllables
      {"\xE1\x84\x83\xE1\x85\xB3", 2},                            // 드 spelled as two jamo
      {"\xEF\xBC\xA2\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x93", 8},    // Ｂａｓｓ: fullwidth forms
      {"\xEF\xBD\xB6\xEF\xBE\x9E", 2},                            // ｶﾞ: halfwidth katakana
      {"\xE3\x80\x80", 2},                                        // ideographic space
      {"e\xCC\x81tude", 5},                                       // e and a combining acute
      {"a\xE2\x83\x9D", 1},                                       // an enclosing circle
      {"\xD7\xA9\xD6\xB8\xD7\x9C", 2},                            // Hebrew with a vowel point
      {"zero\xE2\x80\x8Bwidth", 9},                               // a zero-width space
      {"\xF0\x9F\x8E\xB8 gtr", 6},                                // 🎸: emoji
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 1},                            // ❤ and a variation selector
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\xA4", 4},        // 👩‍🎤: a ZWJ pair
      {"\xF0\xA0\x80\x8B", 2},                                    // a supplementary ideograph
      {"\xF0\x9D\x85\x98\xF0\x9D\x85\xA7", 1},                    // a note head, a tremolo mark
      {"Bass \xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0 \xC3\xA4", 13}, // Bass ドラム ä
      {"\xCE\xB2\xD0\xB0\xC3\x9F", 3},                            // Greek, Cyrillic, Latin
      {"\xE2\x94\x80\xE2\x86\x92", 2},                            // box line and arrow
      {"v\xEF\xBF\xBD.flac", 7},                                  // U+FFFD in place of a bad byte
      {"v\xE9.flac", 7},                                          // the bad byte itself
  };
  for (const auto& [text, width] : cases)
  {
    EXPECT_EQ(DisplayWidth(text), width) << text;
  }
}
