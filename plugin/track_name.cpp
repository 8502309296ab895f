/*
 * Turns the name a host gives a mixer track into a kept form and into a guess of the track's
 * source class. CleanTrackName and StoredTrackName both cut at the first NUL and at
 * kMaxTrackNameBytes, and both turn control bytes into spaces; StoredTrackName also walks the text
 * by UTF-8 sequence. NormalizeTrackName rewrites a name as lower-case ASCII words with a space on
 * each side. HasKeyword finds whole words in that form. ClassifyTrackName reduces the keyword hits
 * to one flag per class and gives a result only when exactly one flag is set; ClassificationWord
 * turns that result into a word for display.
 */
#include "plugin/track_name.h"

#include "platform/utf8.h"
#include "plugin/track_name_keywords.h"

#include <algorithm>
#include <array>

namespace
{
std::string_view UpToFirstNul(std::string_view text)
{
  // find gives npos when there is no NUL, and min then keeps the whole text; "Kick\0xx" becomes
  // "Kick".
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

char CleanByte(char byte)
{
  const auto value = static_cast<unsigned char>(byte);
  // Bytes 0x00 to 0x20 (control bytes and the space) and DEL become a space; bytes from 0x80 up
  // pass unchanged, so UTF-8 sequences survive.
  return value < 0x21 || value == 0x7F ? ' ' : byte;
}

bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Accented Latin letters of the two-byte range that fold to ASCII; nullptr for every other one.
const char* FoldTwoByteLetter(unsigned codePoint)
{
  if (codePoint == 0x152 || codePoint == 0x153)  // Œ œ
    return "oe";
  if (codePoint == 0xDF)  // ß
    return "ss";
  if (codePoint < 0xC0 || codePoint > 0xFF)
    return nullptr;
  // Latin-1 letters U+00C0..U+00FF; upper and lower case share the low five bits.
  static constexpr std::array<const char*, 32> kFolds = {
    "a", "a", "a", "a", "a", "a", nullptr, "c",  // À Á Â Ã Ä Å Æ Ç
    "e", "e", "e", "e", "i", "i", "i", "i",      // È É Ê Ë Ì Í Î Ï
    nullptr, "n", "o", "o", "o", "o", "o", nullptr,  // Ð Ñ Ò Ó Ô Õ Ö ×
    nullptr, "u", "u", "u", "u", nullptr, nullptr, nullptr};  // Ø Ù Ú Û Ü Ý Þ ß/ÿ
  // Upper and lower case of one letter differ only above bit 4: 0xC9 and 0xE9 both give index 9
  // and "e". 0xFF gives index 31 and nullptr, and 0xF7 gives 23 and nullptr.
  return kFolds[codePoint & 0x1F];
}

// NormalizeTrackName drops these without a separator, so "e" followed by a combining accent stays
// part of the word.
bool IsCombiningMark(unsigned codePoint) { return codePoint >= 0x300 && codePoint <= 0x36F; }

template <std::size_t N>
bool HasAnyKeyword(std::string_view text, const std::array<std::string_view, N>& keywords)
{
  return std::ranges::any_of(keywords, [text](std::string_view k) { return HasKeyword(text, k); });
}

bool Contains(std::string_view text, std::string_view word)
{
  // A plain substring test with no word edges, so "kicks" or "snaretop" also contain "kick" or
  // "snare".
  return text.find(word) != std::string_view::npos;
}
}  // namespace

std::string CleanTrackName(std::string_view hostName)
{
  // The cut counts bytes, not characters.
  const std::string_view kept = UpToFirstNul(hostName).substr(0, kMaxTrackNameBytes);
  std::string clean(kept);
  std::ranges::transform(clean, clean.begin(), CleanByte);
  return clean;
}

std::string StoredTrackName(std::string_view hostName)
{
  const std::string_view name = UpToFirstNul(hostName);
  const std::size_t limit = std::min(name.size(), kMaxTrackNameBytes);
  std::string stored;
  std::size_t at = 0;
  while (at < limit)
  {
    // A length of 0 marks a byte that does not begin a valid sequence at this position.
    const std::size_t length = Utf8SequenceLength(name, at);
    if (length == 0)
    {
      stored += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++at;
      continue;
    }
    // With a limit of 120, a three-byte character that starts at byte 119 would end at 122, so the
    // walk stops and the result ends before byte 119.
    if (at + length > limit)
      break;  // the cut falls inside this character: keep none of it
    // Single bytes go through CleanByte; multi-byte sequences are copied unchanged.
    if (length == 1)
      stored += CleanByte(name[at]);
    else
      stored.append(name.substr(at, length));
    at += length;
  }
  return stored;
}

std::string NormalizeTrackName(std::string_view name)
{
  // The leading space gives the first word the space before it that HasKeyword requires. separate
  // adds a space only when the text does not already end in one, so words are never split by two
  // spaces.
  std::string text = " ";
  const auto separate = [&text] {
    if (text.back() != ' ')
      text += ' ';
  };

  std::size_t at = 0;
  while (at < name.size())
  {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80)
    {
      if (IsAsciiUpper(byte))
      {
        // Only a lower-case letter followed by a capital splits a word: "LeadVox" becomes " lead
        // vox ", while "VOX" stays "vox".
        if (at > 0 && IsAsciiLower(static_cast<unsigned char>(name[at - 1])))
          separate();  // camel case: LeadVox is two words
        text += static_cast<char>(byte - 'A' + 'a');
      }
      else if (IsAsciiLower(byte) || IsAsciiDigit(byte))
        text += static_cast<char>(byte);
      else
        separate();
      ++at;
      continue;
    }

    const std::size_t length = Utf8SequenceLength(name, at);
    if (length == 2)
    {
      // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, which folds to "e".
      const unsigned codePoint =
        ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(name[at + 1]) & 0x3Fu);
      if (const char* folded = FoldTwoByteLetter(codePoint))
        text += folded;
      else if (!IsCombiningMark(codePoint))
        separate();
    }
    else
      separate();
    // A malformed byte is a separator on its own; the bytes after it are read afresh.
    at += std::max<std::size_t>(length, 1);
  }
  // The trailing space closes the last word; an empty name gives " ".
  separate();
  return text;
}

bool HasKeyword(std::string_view normalizedText, std::string_view keyword)
{
  // After each hit the search restarts one byte further on, so every occurrence is tried,
  // including overlapping ones.
  for (std::size_t at = normalizedText.find(keyword); at != std::string_view::npos;
       at = normalizedText.find(keyword, at + 1))
  {
    // The match must start a word; "kick" inside " bigkick " is skipped.
    if (at == 0 || normalizedText[at - 1] != ' ')
      continue;
    std::size_t end = at + keyword.size();
    // Digits may follow the keyword: " kick2 " matches "kick", but " kicks " does not.
    while (end < normalizedText.size() && IsAsciiDigit(static_cast<unsigned char>(normalizedText[end])))
      ++end;
    if (end == normalizedText.size() || normalizedText[end] == ' ')
      return true;
  }
  return false;
}

std::optional<ESource> ClassifyTrackName(std::string_view name)
{
  namespace K = TrackNameKeywords;
  const std::string t = NormalizeTrackName(name);
  // A name made only of separators, or an empty one, normalises to " " and names no class.
  if (t == " ")
    return std::nullopt;

  const bool grosseCaisse = HasKeyword(t, "grosse caisse") || HasKeyword(t, "grosses caisses");
  const bool cymbals = HasAnyKeyword(t, K::kCymbal);
  const bool kick = grosseCaisse || Contains(t, "kick") || HasAnyKeyword(t, K::kKick) ||
                    (!cymbals && HasAnyKeyword(t, K::kPedal));
  // A lone "caisse" is a snare; inside "grosse caisse" it is the kick.
  const bool caisse = HasKeyword(t, "caisse") && !Contains(t, "grosse caisse") &&
                      !Contains(t, "grosses caisses");
  const bool snare = caisse || Contains(t, "snare") || HasAnyKeyword(t, K::kSnare);
  const bool claps = HasAnyKeyword(t, K::kClap);
  // A bass-drum word clears the bass flag: "Bass Drum" is only a kick.
  const bool bass = HasAnyKeyword(t, K::kBass) && !HasAnyKeyword(t, K::kBassDrum);
  // "Bass Guitar" sets bass and a bass-guitar word, so guitar stays false.
  const bool guitar = !(bass && HasAnyKeyword(t, K::kBassGuitar)) &&
                      (Contains(t, "guitar") || HasAnyKeyword(t, K::kGuitar));
  const bool vocal = HasAnyKeyword(t, K::kVocal);
  // A vocal word together with a qualifier is a backing vocal: "Vox Double" is backing, not lead.
  const bool backing = HasAnyKeyword(t, K::kBackingVocal) ||
                       (vocal && HasAnyKeyword(t, K::kBackingQualifier));
  // General drum words count only when no kick, snare or cymbal word is present: "Drum Kick" is a
  // kick.
  const bool drums = !kick && !snare && !cymbals && HasAnyKeyword(t, K::kDrums);

  // Overlaps: Synth Bass is a bass, Keys & Synth a synth, a doubled vocal a backing vocal.
  const bool synth = !bass && HasAnyKeyword(t, K::kSynth);
  const bool keys = !synth && HasAnyKeyword(t, K::kKeyboard);
  const bool leadVocal = vocal && !backing;

  // Any two set flags give no result, so the order of this table does not change the outcome;
  // kSourceOther is not in it.
  const std::array<std::pair<bool, ESource>, 11> categories = {{
    {cymbals, kSourceCymbals}, {kick, kSourceKick}, {claps, kSourceClaps},
    {snare, kSourceSnare}, {synth, kSourceSynth}, {guitar, kSourceGuitar},
    {bass, kSourceBass}, {keys, kSourceKeyboards}, {backing, kSourceBackingVocals},
    {leadVocal, kSourceLeadVocal}, {drums, kSourceDrums}}};
  std::optional<ESource> result;
  for (const auto& [set, source] : categories)
  {
    if (!set)
      continue;
    // "Guitar Vox" sets both guitar and leadVocal, so it has no result.
    if (result)
      return std::nullopt;  // names more than one class
    result = source;
  }
  return result;
}

const char* ClassificationWord(std::optional<ESource> hint)
{
  // Indexed by the ESource value.
  static constexpr std::array<const char*, kNumSources> kWords = {
    "other", "kick", "snare", "bass", "voice", "backing vocal",
    "guitar", "synth", "keyboards", "drums", "claps", "cymbals"};
  if (!hint)
    return "unknown; audio fallback";
  const int source = *hint;
  // A value outside the table shows as "other"; no result shows the audio fallback text.
  return source >= 0 && source < kNumSources ? kWords[source] : "other";
}
