/*
 * Builds the script texts that call the page's entry points, each written as a name, an opening
 * parenthesis, comma-separated arguments and a closing parenthesis. Numbers go through
 * std::to_chars, which ignores the locale. Message payloads are base64-encoded first and passed
 * with their length.
 */
#include "platform/webview/page_scripts.h"

#include "platform/base64.h"

#include <charconv>

namespace iplug
{
namespace
{

template <typename Number> void AppendInteger(std::string& text, Number value)
{
  // 24 bytes hold any 64-bit integer with its sign, so to_chars cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  text.append(digits, result.ptr);
}

void AppendFixed6(std::string& text, double value)
{
  char digits[400]; // the longest double in fixed notation with six decimals fits
  // Fixed notation with six decimals, so 0.25 is written as 0.250000.
  const auto result =
      std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 6);
  text.append(digits, result.ptr);
}

std::string Call(const char* name)
{
  std::string text(name);
  text += '(';
  return text;
}

void AppendQuotedBase64(std::string& text, const std::string& base64)
{
  // The length written counts a terminating NUL, so a 4-character encoding is announced as 5. This
  // helper also closes the call.
  AppendInteger(text, base64.size() + 1);
  text += ", \"";
  text += base64;
  text += "\")";
}

// name(%i, %f)
std::string IndexValueScript(const char* name, int index, double value)
{
  // For example, ParameterValueScript(3, 0.25) yields SPVFD(3, 0.250000).
  std::string text = Call(name);
  AppendInteger(text, index);
  text += ", ";
  AppendFixed6(text, value);
  text += ')';
  return text;
}

} // namespace

std::string ParameterValueScript(int paramIdx, double value)
{
  return IndexValueScript("SPVFD", paramIdx, value);
}

std::string ControlValueScript(int ctrlTag, double value)
{
  return IndexValueScript("SCVFD", ctrlTag, value);
}

std::string ControlMsgScript(int ctrlTag, int msgTag, const void* data, std::size_t size)
{
  const std::string base64 = Base64Encode(data, size);
  std::string text = Call("SCMFD");
  AppendInteger(text, ctrlTag);
  text += ", ";
  AppendInteger(text, msgTag);
  text += ", ";
  AppendQuotedBase64(text, base64);
  return text;
}

std::string ArbitraryMsgScript(int msgTag, const void* data, std::size_t size)
{
  const std::string base64 = Base64Encode(data, size);
  std::string text = Call("SAMFD");
  AppendInteger(text, msgTag);
  text += ", ";
  AppendQuotedBase64(text, base64);
  return text;
}

std::string MidiMsgScript(int status, int data1, int data2)
{
  std::string text = Call("SMMFD");
  AppendInteger(text, status);
  text += ", ";
  AppendInteger(text, data1);
  text += ", ";
  AppendInteger(text, data2);
  text += ')';
  return text;
}

} // namespace iplug
