#pragma once

#include <string>
#include <string_view>

// UTF-16 text as the Windows web view speaks it, and UTF-8 as the rest of the system does.
// Neither conversion fails: an unpaired surrogate, or a byte that does not start a well-formed
// UTF-8 sequence, becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
