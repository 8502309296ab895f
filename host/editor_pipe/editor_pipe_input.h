#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The deepest nesting of arrays and objects that a "page" input value may have.
inline constexpr int kMaxPageNesting = 64;

// The dots per inch a window on a real screen reports: Windows' display scale runs from 100 %
// (96) to 500 % (480).
inline constexpr std::int64_t kMinWindowDpi = 96;
inline constexpr std::int64_t kMaxWindowDpi = 480;

// The most idle ticks one input line may ask for: an hour of the 50 ms timer.
inline constexpr std::int64_t kMaxIdleTicksPerLine = 72'000;

// Which editor host the pipe stands in for; each takes its own input keys.
enum class PipeFlavour
{
  kWindows,
  kMacOS,
};

// Input line k as a JSON object whose keys are all ones the flavour runs, each with a value it
// takes, and no key given twice in any object of the line. Anything else gives nothing, after
// one line on standard error naming input line k and what is wrong with it, so that none of a
// faulty line runs.
std::optional<nlohmann::json> CheckedInputLine(const std::string& line, std::int64_t k,
                                               PipeFlavour flavour);

// The message text of a "page" value of a checked line: the value itself when text, else the
// object's compact text.
std::string PageMessageText(const nlohmann::json& page);
