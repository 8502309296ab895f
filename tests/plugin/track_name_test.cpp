#include "plugin/track_name.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace
{
struct NameCase
{
  const char* name;
  std::optional<ESource> expected;
};

const NameCase kNameCases[] = {
  {"Kick In", kSourceKick},            // substring rule
  {"BD", std::nullopt},
  {"Bass Drum", kSourceKick},          // the bass-drum list suppresses Bass
  {"Synth Bass", kSourceBass},
  {"Keys & Synth", kSourceSynth},
  {"Bass Gtr", std::nullopt},          // bass and guitar both set
  {"Bass Guitar", kSourceBass},        // the bass-guitar list suppresses Guitar
  {"Grosse caisse", kSourceKick},
  {"Caisse claire", kSourceSnare},
  {"OH L", kSourceCymbals},
  {"Hi-Hat", kSourceCymbals},
  {"Drums OH", kSourceCymbals},        // drums give way to cymbals
  {"Drum Bus", kSourceDrums},
  {"Snare Drum", kSourceSnare},        // drums only without a kick, snare or cymbals word
  {"Kick Drum", kSourceKick},
  {"Drum Crash", kSourceCymbals},
  {"Vox Double", kSourceBackingVocals},
  {"BGV 2", kSourceBackingVocals},
  {"LeadVox", kSourceLeadVocal},       // camel case split
  {"Double Bass", kSourceBass},        // a backing word needs a vocal word
  {"Back Gtr", kSourceGuitar},
  {"Harmony Synth", kSourceSynth},
  {"Gtr2", kSourceGuitar},             // digits after a keyword
  {"Kicks", kSourceKick},
  {"Pedal", kSourceKick},
  {"Hat Pedal", kSourceCymbals},
  {"Piano", kSourceKeyboards},
  {"Guitar Vocal", std::nullopt},
  {"Hand Claps", kSourceClaps},
  {"Snare Top", kSourceSnare},
  {"Ch\xC5\x93ur", kSourceBackingVocals},           // œ folds to oe
  {"Bater\xC3\xAD" "a", kSourceDrums},               // precomposed í
  {"Bateri\xCC\x81" "a", kSourceDrums},              // i + combining acute
  {"Ba\xC3\x9F", kSourceBass},                       // ß folds to ss
  {"--- ...", std::nullopt},
  {"   ", std::nullopt},
  {"", std::nullopt},
};

TEST(ClassifyTrackName, NamesFromTheMixer)
{
  for (const NameCase& c : kNameCases)
    EXPECT_EQ(ClassifyTrackName(c.name), c.expected) << '"' << c.name << '"';
}

TEST(NormalizeTrackName, FoldsSplitsAndSeparates)
{
  const std::pair<std::string, std::string> cases[] = {
    {"LeadVox", " lead vox "},
    {"Kick2", " kick2 "},
    {"BD Kick_In", " bd kick in "},
    {"HIHAT", " hihat "},
    {"", " "},
    {"?!", " "},
    {"\xC3\x80\xC3\xA7\xC3\x8B\xC3\xAF\xC3\xB1\xC3\x96\xC3\xBC", " aceinou "},  // ÀçËïñÖü
    {"\xC5\x92uvre", " oeuvre "},
    {"a\xC3\x86" "b", " a b "},                  // Æ is a separator
    {"a\xC2\xA0" "b", " a b "},                  // no-break space
    {"caf\xE2\x82\xAC" "x", " caf x "},          // three-byte character skipped whole
    {"x\xF0\x9F\x8E\xB8y", " x y "},             // four-byte character skipped whole
    {"ab\xC3", " ab "},                          // lead byte at the end
    {"ab\xE2\x82", " ab "},                      // three-byte lead cut short at the end
    {"a\xC3" "b", " a b "},                      // lead byte before an ASCII byte
    {"a\x80\x80" "b", " a b "},                  // stray continuation bytes
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(NormalizeTrackName(name), expected) << '"' << name << '"';
}

TEST(HasKeyword, MatchesWholeWordsWithTrailingDigits)
{
  EXPECT_TRUE(HasKeyword(" kick ", "kick"));
  EXPECT_TRUE(HasKeyword(" kick2 ", "kick"));
  EXPECT_TRUE(HasKeyword(" bd kick in ", "kick"));
  EXPECT_TRUE(HasKeyword(" hi hat ", "hi hat"));
  EXPECT_TRUE(HasKeyword(" kick", "kick"));
  EXPECT_FALSE(HasKeyword(" kicks ", "kick"));
  EXPECT_FALSE(HasKeyword(" bkick ", "kick"));
  EXPECT_FALSE(HasKeyword(" kick2a ", "kick"));
}

TEST(TrackNameCut, ClassifiesTheFirst120Bytes)
{
  const std::string longName = std::string(116, 'x') + " Kick" + std::string(79, 'y');
  ASSERT_EQ(longName.size(), 200u);
  EXPECT_EQ(CleanTrackName(longName).size(), kMaxTrackNameBytes);
  EXPECT_EQ(ClassifyTrackName(CleanTrackName(longName)), std::nullopt);  // " Kic" is left

  const std::string kickInside = std::string(100, 'x') + " Kick" + std::string(95, 'y');
  EXPECT_EQ(ClassifyTrackName(CleanTrackName(kickInside)), kSourceKick);
}

TEST(TrackNameCut, CleansControlBytesAndStopsAtNul)
{
  EXPECT_EQ(CleanTrackName(std::string_view("a\tb\x7F" "c\0hidden", 13)), "a b c");
  EXPECT_EQ(StoredTrackName(std::string_view("a\tb\x7F" "c\0hidden", 13)), "a b c");
}

TEST(TrackNameCut, StoredNameEndsOnAWholeCharacter)
{
  // "é" occupies bytes 119 and 120: the classifier sees its lead byte, the stored name drops it.
  const std::string name = std::string(119, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(CleanTrackName(name), std::string(119, 'a') + "\xC3");
  EXPECT_EQ(StoredTrackName(name), std::string(119, 'a'));
}

TEST(TrackNameCut, StoredNameIsValidUtf8)
{
  const std::pair<std::string, std::string> cases[] = {
    {"Bater\xC3\xAD" "a", "Bater\xC3\xAD" "a"},
    {"a\xC3" "b", "a\xEF\xBF\xBD" "b"},
    {"\x80x", "\xEF\xBF\xBDx"},
    {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong
    {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},          // cut short by the host
  };
  for (const auto& [name, expected] : cases)
  {
    const std::string stored = StoredTrackName(name);
    EXPECT_EQ(stored, expected);
    EXPECT_NO_THROW((void)nlohmann::json(stored).dump());
  }
}

TEST(ClassificationWord, NamesEveryResult)
{
  EXPECT_STREQ(ClassificationWord(kSourceKick), "kick");
  EXPECT_STREQ(ClassificationWord(kSourceLeadVocal), "voice");
  EXPECT_STREQ(ClassificationWord(kSourceBackingVocals), "backing vocal");
  EXPECT_STREQ(ClassificationWord(kSourceCymbals), "cymbals");
  EXPECT_STREQ(ClassificationWord(kSourceOther), "other");
  EXPECT_STREQ(ClassificationWord(std::nullopt), "unknown; audio fallback");
}
}  // namespace
