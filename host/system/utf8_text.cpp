/*
 * Copies the text sequence by sequence, keeping each valid UTF-8 sequence and writing U+FFFD for
 * each byte where none starts.
 */
#include "host/system/utf8_text.h"

#include "platform/utf8.h"

namespace
{
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
} // namespace

std::string ValidUTF8(std::string_view text)
{
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
  {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0)
    {
      valid += kReplacement;
      // Skipping only one byte means a run of three bad bytes becomes three replacements.
      ++i;
      continue;
    }
    valid.append(text.substr(i, length));
    i += length;
  }
  return valid;
}
