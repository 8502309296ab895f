#pragma once

#include <cstddef>
#include <string_view>

inline bool IsUtf8Continuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence starting at text[at] (1 to 4), or 0 when the bytes
// there are not one: a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short by a non-continuation byte or by the end of the text.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  unsigned char secondMin = 0x80;
  unsigned char secondMax = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
  {
    length = 3;
    if (lead == 0xE0)
      secondMin = 0xA0;
    else if (lead == 0xED)
      secondMax = 0x9F;
  }
  else if (lead >= 0xF0 && lead <= 0xF4)
  {
    length = 4;
    if (lead == 0xF0)
      secondMin = 0x90;
    else if (lead == 0xF4)
      secondMax = 0x8F;
  }
  else
    return 0;

  if (text.size() - at < length)
    return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < secondMin || second > secondMax)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[at + k])))
      return 0;
  return length;
}

// The code point of one well-formed sequence, as Utf8SequenceLength measured it.
inline char32_t DecodeUtf8(std::string_view sequence)
{
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return lead;
  // The lead byte keeps 7 - length bits of the code point, each following byte six.
  char32_t codePoint = lead & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k)
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return codePoint;
}
