#include "platform/vst3/string128.h"

#include "platform/utf16.h"

#include <algorithm>

namespace vst3
{

void CopyToUtf16(std::string_view text, std::int16_t* out, std::size_t capacity)
{
  if (capacity == 0)
    return;
  const std::u16string wide = Utf8ToUtf16(text);
  std::size_t count = std::min(wide.size(), capacity - 1);
  // A high surrogate without its partner would end the text in half a character.
  if (count > 0 && count < wide.size() && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF)
    --count;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::int16_t>(wide[i]);
  out[count] = 0;
}

std::string Utf16ToUtf8(const std::int16_t* text, std::size_t capacity)
{
  std::u16string wide;
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
    wide.push_back(static_cast<char16_t>(text[i]));
  return ::Utf16ToUtf8(wide);
}

} // namespace vst3
