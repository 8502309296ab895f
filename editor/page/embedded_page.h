#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace stavemark {

// The editor page, generated at build time: its base64 text in pieces of 8,000 characters
// (the last one shorter), to be joined in order, and its decoded length in bytes.
extern const std::string_view kEmbeddedPageBase64[];
extern const std::size_t kEmbeddedPageBase64Pieces;
extern const std::size_t kEmbeddedPageSize;

// Decodes base64 pieces joined in order into a zeroed buffer of size + 1 bytes. Decoding stops
// at the first character outside the base64 alphabet ("=" padding included) or once size
// bytes are written, so the document is always followed by at least one 0 byte.
std::vector<char> DecodeEmbeddedPage(std::span<const std::string_view> pieces, std::size_t size);

// Decodes the embedded page and hands the NUL-terminated document to loadHtml; the buffer is
// freed when loadHtml returns and nothing is kept for the next opening.
void LoadEmbeddedPage(const std::function<void(const char* html)>& loadHtml);

} // namespace stavemark
