/*
 * Rebuilds the generated editor page from its base64 pieces and hands it to a page loader. A table
 * built at compile time maps each byte to its 6-bit value or to kNotBase64. DecodeEmbeddedPage
 * joins the pieces, then feeds each character through a small bit accumulator and emits a byte
 * whenever eight bits are held. LoadEmbeddedPage decodes afresh on each call and keeps the buffer
 * only for the callback.
 */
#include "editor/page/embedded_page.h"

#include <array>
#include <cstdint>
#include <string>

namespace stavemark {
namespace {

constexpr std::int8_t kNotBase64 = -1;

constexpr std::array<std::int8_t, 256> MakeDecodeTable()
{
  std::array<std::int8_t, 256> table{};
  // Every byte starts as kNotBase64, so "=", line breaks and any other byte outside the alphabet
  // end decoding.
  table.fill(kNotBase64);
  constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr std::array<std::int8_t, 256> kDecodeTable = MakeDecodeTable();

} // namespace

std::vector<char> DecodeEmbeddedPage(std::span<const std::string_view> pieces, std::size_t size)
{
  std::string text;
  for (std::string_view piece : pieces)
    text.append(piece);

  std::vector<char> document(size + 1, 0);
  std::size_t written = 0;
  std::uint32_t accumulator = 0;
  int heldBits = 0;
  for (char c : text)
  {
    if (written == size)
      break;
    const std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kNotBase64)
      break;
    // Masked after each step: at most 14 bits are ever held, so nothing overflows.
    accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(value)) & 0x3FFFu;
    heldBits += 6;
    if (heldBits >= 8)
    {
      heldBits -= 8;
      // After two characters 12 bits are held; one byte takes the top 8, heldBits drops to 4, and
      // the next character raises it to 10.
      document[written++] = static_cast<char>((accumulator >> heldBits) & 0xFFu);
    }
  }
  return document;
}

void LoadEmbeddedPage(const std::function<void(const char* html)>& loadHtml)
{
  const std::vector<char> document = DecodeEmbeddedPage(
    std::span<const std::string_view>(kEmbeddedPageBase64, kEmbeddedPageBase64Pieces),
    kEmbeddedPageSize);
  loadHtml(document.data());
}

} // namespace stavemark
