/*
 * Base64 with the + and / alphabet. Encoding packs each group of up to three bytes into a 24-bit
 * value and writes four alphabet characters, padding a short last group with "=". Decoding looks
 * up each character in a table built at compile time and shifts six bits at a time into an
 * accumulator, writing out a byte whenever eight bits are pending.
 */
#include "platform/base64.h"

#include <array>

namespace iplug
{
namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> MakeDecodeTable()
{
  std::array<int, 256> table{};
  for (int& entry : table)
    entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<int, 256> kDecode = MakeDecodeTable();

} // namespace

std::string Base64Encode(const void* data, std::size_t size)
{
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3)
  {
    const std::size_t left = size - i;
    const unsigned triple = (unsigned{bytes[i]} << 16) |
                            (left > 1 ? unsigned{bytes[i + 1]} << 8 : 0u) |
                            (left > 2 ? unsigned{bytes[i + 2]} : 0u);
    text += kAlphabet[(triple >> 18) & 63];
    text += kAlphabet[(triple >> 12) & 63];
    // With one byte left, only two characters carry data: the single byte 77 ('M') encodes as
    // "TQ==".
    text += left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[triple & 63] : '=';
  }
  return text;
}

std::vector<unsigned char> Base64DecodeToBuffer(std::string_view text)
{
  std::vector<unsigned char> buffer(3 * text.size() / 4, 0);
  std::size_t out = 0;
  unsigned bits = 0;
  int pending = 0;
  for (const char c : text)
  {
    const int value = kDecode[static_cast<unsigned char>(c)];
    // Decoding stops at the first character outside the alphabet, "=" included, and everything
    // after it is ignored.
    if (value < 0)
      break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    pending += 6;
    if (pending >= 8)
    {
      if (out == buffer.size())
        break;
      pending -= 8;
      buffer[out++] = static_cast<unsigned char>((bits >> pending) & 0xFF);
    }
  }
  return buffer;
}

} // namespace iplug
