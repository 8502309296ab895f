#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The width a program's help keeps to.
inline constexpr std::size_t kHelpColumns = 100;

// One argument of a program's command line as its help tells it.
struct OptionHelp
{
  std::string syntax;       // as typed, e.g. "--preset N"
  std::string description;  // what it does, the values it takes, its default
  std::vector<std::string> choices = {}; // the values' names, listed after the description
};

// The help text: the usage, a paragraph about the program, then one entry for each argument,
// its description in a column of its own, wrapped onto indented lines where it would pass
// kHelpColumns; the choices start on a line of their own, a name never split between lines.
std::string FormatHelp(std::string_view usage, std::string_view about,
                       std::span<const OptionHelp> options);

// Each name with the number that selects it: "0 Balanced", "1 Vocal Upfront", ...
std::vector<std::string> NumberedNames(std::span<const std::string_view> names);
