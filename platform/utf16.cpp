/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. A surrogate pair joins into one
 * code point, and a lone surrogate or a malformed UTF-8 byte becomes U+FFFD. Decoding measures and
 * decodes each UTF-8 sequence with Utf8SequenceLength and DecodeUtf8; encoding goes through
 * AppendUtf8.
 */
#include "platform/utf16.h"

#include "platform/utf8.h"

namespace
{

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t unit)
{
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Picks one to four bytes by range: U+20AC is below 0x10000, so it becomes E2 82 AC. Utf16ToUtf8
// never passes a surrogate here, since those have already become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint)
{
  const auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80)
    byte(codePoint);
  else if (codePoint < 0x800)
  {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  }
  else if (codePoint < 0x10000)
  {
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
  else
  {
    byte(0xF0 | (codePoint >> 18));
    byte(0x80 | ((codePoint >> 12) & 0x3F));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
  std::string out;
  // Every unit yields at least one byte, so the input size is a lower bound.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at)
  {
    const char16_t unit = text[at];
    // Example: D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 = U+1F600; the
    // ++at consumes the low unit.
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1]))
    {
      const char32_t high = unit - 0xD800u;
      const char32_t low = text[++at] - 0xDC00u;
      AppendUtf8(out, 0x10000 + (high << 10) + low);
    }
    else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
      AppendUtf8(out, kReplacementCharacter);
    else
      AppendUtf8(out, unit);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();)
  {
    // A length of 0 yields one U+FFFD and skips only that byte, so decoding picks up again at the
    // very next byte.
    const std::size_t length = Utf8SequenceLength(text, at);
    const char32_t codePoint =
        length == 0 ? kReplacementCharacter : DecodeUtf8(text.substr(at, length));
    at += length == 0 ? 1 : length;
    if (codePoint >= 0x10000)
    {
      out.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
    else
      out.push_back(static_cast<char16_t>(codePoint));
  }
  return out;
}
