#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace iplug
{

// Standard base64 (RFC 4648 alphabet, "=" fill, no line breaks).
std::string Base64Encode(const void* data, std::size_t size);

// Decodes into a zeroed buffer of floor(3 * length / 4) bytes, stopping at the first character
// outside the alphabet ("=" included) or when the buffer is full; the rest stays 0.
std::vector<unsigned char> Base64DecodeToBuffer(std::string_view text);

} // namespace iplug
