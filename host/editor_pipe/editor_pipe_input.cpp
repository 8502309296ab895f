/*
 * Decides whether one input line of the editor pipe may run. The line must hold no NUL byte, parse
 * as JSON with no key repeated at any depth, be an object, and use only keys from its flavour's
 * table, each value passing that key's check. The Windows and Mac flavours take different keys,
 * and only Windows accepts dpi and view in open and a view number in close. A refused line gives
 * nullopt and one message on standard error naming the line and its first fault; an accepted line
 * is returned parsed.
 */
#include "host/editor_pipe/editor_pipe_input.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using nlohmann::json;

// What is wrong with the value of key name on its line; empty when nothing is.
using ValueCheck = std::string (*)(std::string_view name, const json& value, const json& line);

// One entry per key a flavour accepts, paired with the check of its value.
struct InputKey
{
  std::string_view name;
  ValueCheck check;
};

// Gives text as a JSON string literal, so a key in a message appears quoted and escaped, with
// invalid UTF-8 replaced.
std::string Quoted(std::string_view text)
{
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Whether no array or object in value lies deeper than limit, counted without recursion.
bool NestedAtMost(const json& value, int limit)
{
  // An explicit stack of nodes and depths takes the place of recursion, so the check's own call
  // depth does not grow with the nesting. The top value is depth 1.
  std::vector<std::pair<const json*, int>> pending{{&value, 1}};
  while (!pending.empty())
  {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured())
      continue;
    // Only arrays and objects are measured. With limit 2, {"a":{"b":[1]}} fails at the array,
    // depth 3, while the scalar 1 at depth 4 is never measured.
    if (depth > limit)
      return false;
    for (const json& child : *node)
      pending.emplace_back(&child, depth + 1);
  }
  return true;
}

// An integer from low to high; high is not negative. JSON reads numbers from 0 up as unsigned.
bool IsWholeNumberIn(const json& value, std::int64_t low, std::int64_t high)
{
  // nlohmann stores non-negative integers as unsigned. Comparing with high as uint64 first keeps a
  // number above INT64_MAX from wrapping negative before the cast to int64.
  if (value.is_number_unsigned())
  {
    const auto number = value.get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(high) && static_cast<std::int64_t>(number) >= low;
  }
  // Negative integers arrive here as signed; floats such as 1.0 fail both branches.
  return value.is_number_integer() && value.get<std::int64_t>() >= low &&
         value.get<std::int64_t>() <= high;
}

// A page object's nesting is checked, and arrays, numbers and null are refused.
std::string CheckPage(std::string_view, const json& value, const json&)
{
  if (value.is_string() || (value.is_object() && NestedAtMost(value, kMaxPageNesting)))
    return {};
  return "\"page\" must be text or an object nested at most " + std::to_string(kMaxPageNesting) +
         " deep";
}

std::string CheckIdle(std::string_view, const json& value, const json&)
{
  if (IsWholeNumberIn(value, 0, kMaxIdleTicksPerLine))
    return {};
  return "\"idle\" must be a whole number of ticks from 0 to " +
         std::to_string(kMaxIdleTicksPerLine);
}

std::string CheckText(std::string_view name, const json& value, const json&)
{
  return value.is_string() ? "" : Quoted(name) + " must be text";
}

std::string CheckBoolean(std::string_view name, const json& value, const json&)
{
  return value.is_boolean() ? "" : Quoted(name) + " must be true or false";
}

// Only the literal true passes; nlohmann does not treat the number 1 as equal to true.
std::string CheckTrue(std::string_view name, const json& value, const json&)
{
  return value == true ? "" : Quoted(name) + " must be true";
}

// An "open" value: an object that may give the window's "dpi" and, where the host attaches a
// second view, the "view" it opens.
std::string OpenFault(const json& value, bool windowsWindow)
{
  // On Windows the message suggests a dpi. On Mac, open takes no settings, so only {} passes.
  if (!value.is_object())
    return windowsWindow ? R"("open" must be an object such as {"dpi":96})"
                         : R"("open" must be {})";
  // The first bad setting decides the message.
  for (const auto& [key, setting] : value.items())
  {
    if (windowsWindow && key == "dpi")
    {
      if (!IsWholeNumberIn(setting, kMinWindowDpi, kMaxWindowDpi))
        return "\"dpi\" of \"open\" must be a whole number from " +
               std::to_string(kMinWindowDpi) + " to " + std::to_string(kMaxWindowDpi);
    }
    else if (windowsWindow && key == "view")
    {
      // view accepts 1 or 2, and ViewIndex later maps anything but 2 to the first view.
      if (!IsWholeNumberIn(setting, 1, 2))
        return R"("view" of "open" must be 1 or 2)";
    }
    else
      return "\"open\" takes no key " + Quoted(key);
  }
  return {};
}

std::string CheckWindowsOpen(std::string_view, const json& value, const json&)
{
  return OpenFault(value, true);
}

std::string CheckMacOpen(std::string_view, const json& value, const json&)
{
  return OpenFault(value, false);
}

std::string CheckWindowsClose(std::string_view, const json& value, const json&)
{
  // true or 1 selects the first view, 2 the second.
  if (value == true || IsWholeNumberIn(value, 1, 2))
    return {};
  return R"("close" must be true or 1 (the first view) or 2 (the second))";
}

constexpr std::array<std::string_view, 5> kNavigationEvents = {"started", "committed",
                                                               "finished", "terminated", "failed"};

std::string CheckNavigationEvent(std::string_view, const json& value, const json&)
{
  if (value.is_string() &&
      std::find(kNavigationEvents.begin(), kNavigationEvents.end(),
                value.get_ref<const std::string&>()) != kNavigationEvents.end())
    return {};
  return R"("navigation" must be "started", "committed", "finished", "terminated" or "failed")";
}

// "provisional", "domain" and "code" tell about a failed navigation and nothing else.
std::string CheckFailureDetail(std::string_view name, const json& value, const json& line)
{
  // Checked against the whole line, so these keys are valid only beside "navigation":"failed",
  // wherever it stands on the line.
  if (line.value("navigation", json()) != "failed")
    return Quoted(name) + R"( goes only with {"navigation":"failed"})";
  if (name == "provisional")
    return CheckBoolean(name, value, line);
  if (name == "domain")
    return CheckText(name, value, line);
  // Any integer that fits in int64 passes. An unsigned value above INT64_MAX is rejected by the
  // comparison with high.
  if (!IsWholeNumberIn(value, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max()))
    return "\"code\" must be a whole number";
  return {};
}

// The six keys that EditorPipe::RunChecked acts on.
constexpr std::array<InputKey, 6> kWindowsKeys = {{
    {"page", CheckPage},
    {"idle", CheckIdle},
    {"navigating", CheckText},
    {"navigated", CheckBoolean},
    {"open", CheckWindowsOpen},
    {"close", CheckWindowsClose},
}};

// The Mac flavour adds navigation events with their failure details and copy, and its close takes
// only true.
constexpr std::array<InputKey, 10> kMacKeys = {{
    {"page", CheckPage},
    {"idle", CheckIdle},
    {"navigating", CheckText},
    {"navigation", CheckNavigationEvent},
    {"provisional", CheckFailureDetail},
    {"domain", CheckFailureDetail},
    {"code", CheckFailureDetail},
    {"copy", CheckTrue},
    {"open", CheckMacOpen},
    {"close", CheckTrue},
}};

// Lists the flavour's keys in table order, for example: unknown key "x" (the keys are page, idle,
// navigating, ...).
std::string UnknownKeyFault(const std::string& name, std::span<const InputKey> keys)
{
  std::string fault = "unknown key " + Quoted(name) + " (the keys are";
  for (const InputKey& key : keys)
    fault += std::string(&key == keys.data() ? " " : ", ") + std::string(key.name);
  return fault + ")";
}

// The line parsed, and the first key that one of its objects, at any depth, gives twice: the
// parser itself keeps the last of them without a word.
struct ParsedLine
{
  json value;
  std::optional<std::string> repeatedKey;
};

ParsedLine ParseLine(const std::string& line)
{
  ParsedLine parsed;
  // One set of seen keys per object still open, so the same key in sibling or nested objects is
  // not a repeat.
  std::vector<std::set<std::string>> openObjects;
  const json::parser_callback_t noteKeys = [&](int, json::parse_event_t event, json& element)
  {
    if (event == json::parse_event_t::object_start)
      openObjects.emplace_back();
    else if (event == json::parse_event_t::object_end)
      openObjects.pop_back();
    else if (event == json::parse_event_t::key)
    {
      // insert fails when the key has already appeared in the innermost open object; only the
      // first such key is recorded.
      const auto [name, added] = openObjects.back().insert(element.get<std::string>());
      if (!added && !parsed.repeatedKey)
        parsed.repeatedKey = *name;
    }
    // Returning true keeps every element, so the parsed value stays whole.
    return true;
  };
  // With exceptions off, a parse error gives a discarded value instead of a throw.
  parsed.value = json::parse(line, noteKeys, false);
  return parsed;
}

std::string LineFault(const std::string& line, const ParsedLine& parsed,
                      std::span<const InputKey> keys)
{
  // The parser would take a NUL byte for the end of the line, and run what came before it.
  if (line.find('\0') != std::string::npos)
    return "holds a NUL byte";
  const json& input = parsed.value;
  if (input.is_discarded())
    return "not JSON";
  // Checked only after the parse succeeds, so a broken line reports not JSON even if it repeated a
  // key before the error.
  if (parsed.repeatedKey)
    return "gives the key " + Quoted(*parsed.repeatedKey) + " twice";
  if (!input.is_object())
    return "not a JSON object";
  // The object's keys come out in sorted order, so with two bad keys the fault of the
  // alphabetically first one is reported.
  for (const auto& [name, value] : input.items())
  {
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const InputKey& known) { return known.name == name; });
    if (key == keys.end())
      return UnknownKeyFault(name, keys);
    // Each check also gets the whole line, for keys that are valid only beside others.
    if (std::string fault = key->check(name, value, input); !fault.empty())
      return fault;
  }
  return {};
}

} // namespace

// k serves only to number the line in the message.
std::optional<json> CheckedInputLine(const std::string& line, std::int64_t k, PipeFlavour flavour)
{
  ParsedLine parsed = ParseLine(line);
  const std::string fault = LineFault(line, parsed,
                                      flavour == PipeFlavour::kWindows
                                          ? std::span<const InputKey>(kWindowsKeys)
                                          : std::span<const InputKey>(kMacKeys));
  if (fault.empty())
    return std::move(parsed.value);
  std::fprintf(stderr, "stavemark-editor-pipe: input line %lld: %s\n", static_cast<long long>(k),
               fault.c_str());
  return std::nullopt;
}

std::string PageMessageText(const json& page)
{
  // Text pages pass unchanged; any other page is sent as its compact dump, such as {"a":1}.
  return page.is_string() ? page.get<std::string>() : page.dump();
}
