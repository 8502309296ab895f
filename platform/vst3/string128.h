#pragma once

#include "platform/vst3/interfaces.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vst3
{

// The VST 3 interface's fixed-size UTF-16 texts (String128 and the other int16 arrays), and the
// UTF-8 the rest of the system speaks.

// Writes text into capacity units, cut at a whole character so that the terminator fits.
void CopyToUtf16(std::string_view text, std::int16_t* out, std::size_t capacity);
template <std::size_t N>
void CopyToUtf16(std::string_view text, std::int16_t (&out)[N])
{
  CopyToUtf16(text, out, N);
}

// The text up to its terminator or to capacity units, whichever comes first.
std::string Utf16ToUtf8(const std::int16_t* text, std::size_t capacity);

} // namespace vst3
