/*
 * Repairs and measures UTF-8 text. ValidUTF8 walks the text one sequence at a time with
 * SequenceLength and copies each well-formed sequence. Each byte that starts no valid sequence is
 * replaced by kReplacement, and the scan picks up again at the next byte. CharacterCount counts
 * the bytes that are not continuation bytes.
 */
#include "host/utf8_text.h"

namespace
{
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[i], or 0 when there is none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
  {
    length = 3;
    // The second byte's range is narrowed so that only the shortest form is accepted. After E0 it
    // must be A0..BF, and after ED it must be 80..9F, which keeps out surrogates. After F0 it must
    // be 90..BF, and after F4 it must be 80..8F, which keeps out code points above U+10FFFF.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  }
  else if (lead >= 0xF0 && lead <= 0xF4)
  {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || i + length > text.size())
    return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!IsContinuation(static_cast<unsigned char>(text[i + k])))
      return 0;
  return length;
}
} // namespace

std::string ValidUTF8(std::string_view text)
{
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
  {
    const std::size_t length = SequenceLength(text, i);
    if (length == 0)
    {
      valid += kReplacement;
      ++i;
      continue;
    }
    valid.append(text.substr(i, length));
    i += length;
  }
  return valid;
}

std::size_t CharacterCount(std::string_view text)
{
  std::size_t count = 0;
  for (const char byte : text)
    count += IsContinuation(static_cast<unsigned char>(byte)) ? 0 : 1;
  return count;
}
