#pragma once

#include "analysis/learn_result.h"
#include "plugin/stavemark_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The instance's saved state as one JSON document behind a 32-bit little-endian length, and
// the rules for reading it back. Pure: the plug-in gathers and applies the values.

// Version of the learn-result rules that this build writes; older versions are still read.
inline constexpr int kLearnFormulaVersion = 10;

// Parameter names by index, as the document stores them.
using ParamNames = std::array<std::string_view, kNumParams>;

// What an instance writes of itself.
struct SavedState
{
  std::array<double, kNumParams> paramValues{};  // the reserved parameters are left out
  std::string_view version;
  std::optional<LearnResult> learnResult;  // present when the instance has learned
  bool groupApplied = false;
  int groupPreset = 0;
};

// The compact document text, keys in ascending order.
std::string WriteStateDocument(const SavedState& state, const ParamNames& names);

// What a readable document restores.
struct RestoredState
{
  // Values of the parameters the document names, matched by name. Never the reserved
  // parameters 3, 5, 7 and 8; parameter 4 (legacy "Apply Tracks", "Apply Group") always 0;
  // "Group ID" within 1..8; "Learn Threshold" only when the document gives an accepted unit.
  std::array<std::optional<double>, kNumParams> paramValues;
  std::optional<int> groupPreset;  // within 0..8
  // The stored learn result when the document's rules and IsLearnResultValid accept it; its
  // boost is the one its source class gets today.
  std::optional<LearnResult> learnResult;
};

// Empty when the text is not a readable state document: not JSON, not an object, a parameter
// list that cannot be read, or a "groupPreset" that is not an integer-sized number.
std::optional<RestoredState> ReadStateDocument(std::string_view text, const ParamNames& names);

// The document text inside a chunk, and the position after it.
struct FramedText
{
  std::string_view text;  // cut at the first NUL byte
  int endPos = -1;
};

// Empty unless a whole length and a text of that non-negative length lie in the chunk from
// startPos on.
std::optional<FramedText> ReadFramedText(std::span<const std::uint8_t> chunk, int startPos);

// The values a parameter can hold, by index.
struct ValueRange
{
  double min = 0.0;
  double max = 0.0;
};
using ParamRanges = std::array<ValueRange, kNumParams>;

// The end of the plain list of parameter values that builds without the document saved: one
// little-endian 64-bit float per parameter in index order, at least one and at most one per
// parameter, each a value its parameter can hold, then fewer than 8 bytes (what the caller
// stores after the state, such as the VST 3 bypass word). -1 for any other chunk, and for one
// that begins as a framed document: a positive length whose text begins `{"`, as every
// document does, or that frames the rest of the chunk but for fewer than 8 bytes.
int ParameterListEnd(std::span<const std::uint8_t> chunk, int startPos, const ParamRanges& ranges);
