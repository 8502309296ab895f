#include "plugin/state_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <string>

using nlohmann::json;

namespace
{
constexpr std::string_view kThresholdUnit = "dBFS peak";

bool IsReservedParam(int p)
{
  return p == kReserved3 || p == kReserved4 || p == kReserved5 || p == kReserved7 ||
         p == kReserved8;
}

// A JSON number; booleans and every other kind are refused.
std::optional<double> ReadNumber(const json& value)
{
  if (!value.is_number())
    return std::nullopt;
  return value.get<double>();
}

// A JSON number that fits an int, truncated toward zero; refused when it does not fit, so a
// stored 1e300 never reaches a conversion.
std::optional<int> ReadInt(const json& value)
{
  if (value.is_number_unsigned())
  {
    const auto n = value.get<std::uint64_t>();
    return n <= INT_MAX ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
  }
  if (value.is_number_integer())
  {
    const auto n = value.get<std::int64_t>();
    return n >= INT_MIN && n <= INT_MAX ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
  }
  if (value.is_number_float())
  {
    const double d = value.get<double>();
    if (std::isfinite(d) && d > static_cast<double>(INT_MIN) - 1.0 &&
        d < static_cast<double>(INT_MAX) + 1.0)
      return static_cast<int>(d);
  }
  return std::nullopt;
}

const json* Member(const json& object, const char* key)
{
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> ReadNumberMember(const json& object, const char* key)
{
  const json* value = Member(object, key);
  return value ? ReadNumber(*value) : std::nullopt;
}

std::optional<int> ReadIntMember(const json& object, const char* key)
{
  const json* value = Member(object, key);
  return value ? ReadInt(*value) : std::nullopt;
}

bool IsReadableFormulaVersion(int version)
{
  return version == 2 || (version >= 4 && version <= kLearnFormulaVersion);
}

// The stored learn result, when it is complete, of a version this build reads, and valid.
// Before version 5 results carried no detected source; it was the chosen one. Version 10 and
// later store the boost that their source class gets, so any other boost marks a foreign or
// damaged record; older versions had other boosts, which are replaced by today's.
std::optional<LearnResult> ReadLearnResult(const json& document)
{
  const json* stored = Member(document, "stavemark");
  if (!stored || !stored->is_object())
    return std::nullopt;

  const json* ready = Member(*stored, "ready");
  if (!ready || !ready->is_boolean() || !ready->get<bool>())
    return std::nullopt;

  int version = 0;
  if (const json* v = Member(*stored, "formulaVersion"))
  {
    const auto read = ReadInt(*v);
    if (!read)
      return std::nullopt;
    version = *read;
  }
  if (!IsReadableFormulaVersion(version))
    return std::nullopt;

  const auto momentary = ReadNumberMember(*stored, "momentaryLUFS");
  const auto normalization = ReadNumberMember(*stored, "inputNormalizationDB");
  const auto bandLUFS = ReadNumberMember(*stored, "referenceBandLUFS");
  const auto bandIndex = ReadIntMember(*stored, "referenceBandIndex");
  const auto boost = ReadNumberMember(*stored, "sourceBoostDB");
  const auto source = ReadIntMember(*stored, "source");
  const auto detected = version >= 5 ? ReadIntMember(*stored, "detectedSource") : source;
  if (!momentary || !normalization || !bandLUFS || !bandIndex || !boost || !source || !detected)
    return std::nullopt;

  LearnResult result;
  result.momentaryLUFS = *momentary;
  result.inputNormalizationDB = *normalization;
  result.referenceBandLUFS = *bandLUFS;
  result.referenceBandIndex = *bandIndex;
  result.sourceBoostDB = *boost;
  result.source = *source;
  result.detectedSource = *detected;
  if (!IsLearnResultValid(result))
    return std::nullopt;
  if (version >= kLearnFormulaVersion && result.sourceBoostDB != SourceBoostForClass(*source))
    return std::nullopt;
  result.sourceBoostDB = SourceBoostForClass(*source);
  return result;
}

// The parameter an entry of the stored list names: the reserved parameters 3, 5, 7 and 8 are
// never restored, parameter 4 also answers to its legacy names, and "Learn Threshold" counts
// only when the document says the threshold is in the unit this build uses.
std::optional<int> MatchParam(std::string_view name, const ParamNames& names,
                              bool thresholdUnitAccepted)
{
  for (int p = 0; p < kNumParams; ++p)
  {
    if (p == kReserved3 || p == kReserved5 || p == kReserved7 || p == kReserved8)
      continue;
    if (p == kLearnThreshold && !thresholdUnitAccepted)
      continue;
    if (name == names[p] || (p == kReserved4 && (name == "Apply Tracks" || name == "Apply Group")))
      return p;
  }
  return std::nullopt;
}

std::uint64_t LittleEndianBits(std::span<const std::uint8_t> bytes)
{
  std::uint64_t bits = 0;
  for (std::size_t i = bytes.size(); i-- > 0;)
    bits = bits << 8 | bytes[i];
  return bits;
}

std::int32_t LengthAtStart(std::span<const std::uint8_t> rest)
{
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndianBits(rest.first(4))));
}

// Tells a document cut short or damaged in its text from a parameter list: the list's first
// value read as a length almost never ends the text where the chunk's last value would, and
// its bytes after the length almost never read `{"`.
bool BeginsAsFramedDocument(std::span<const std::uint8_t> rest)
{
  if (rest.size() < 4)
    return false;
  const std::int32_t length = LengthAtStart(rest);
  if (length <= 0)
    return false;
  const bool beginsAsObject = rest.size() >= 6 && rest[4] == '{' && rest[5] == '"';
  const std::size_t textEnd = 4 + static_cast<std::size_t>(length);
  const bool endsWithChunk = textEnd <= rest.size() && rest.size() - textEnd < sizeof(double);
  return beginsAsObject || endsWithChunk;
}
}  // namespace

std::string WriteStateDocument(const SavedState& state, const ParamNames& names)
{
  json params = json::array();
  for (int p = 0; p < kNumParams; ++p)
    if (!IsReservedParam(p))
      params.push_back(json{{"name", names[p]}, {"value", state.paramValues[p]}});

  json learn = {{"ready", state.learnResult.has_value()}, {"formulaVersion", kLearnFormulaVersion}};
  if (const auto& r = state.learnResult)
  {
    learn["momentaryLUFS"] = r->momentaryLUFS;
    learn["inputNormalizationDB"] = r->inputNormalizationDB;
    learn["referenceBandLUFS"] = r->referenceBandLUFS;
    learn["referenceBandIndex"] = r->referenceBandIndex;
    learn["sourceBoostDB"] = r->sourceBoostDB;
    learn["source"] = r->source;
    learn["detectedSource"] = r->detectedSource;
  }

  const json document = {{"params", std::move(params)},
                         {"version", state.version},
                         {"stavemark", std::move(learn)},
                         {"groupApplied", state.groupApplied},
                         {"groupPreset", state.groupPreset},
                         {"learnThresholdUnit", kThresholdUnit}};
  return document.dump();
}

std::optional<RestoredState> ReadStateDocument(std::string_view text, const ParamNames& names)
{
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object())
    return std::nullopt;  // also a parse failure, which yields a discarded value

  std::string_view unit;
  if (const json* stored = Member(document, "learnThresholdUnit"))
  {
    if (!stored->is_string())
      return std::nullopt;
    unit = stored->get_ref<const std::string&>();
  }
  // Both names stand for the one unit the threshold is measured in.
  const bool thresholdUnitAccepted = unit == kThresholdUnit || unit == "dBFS RMS";

  const json* params = Member(document, "params");
  if (!params || !params->is_array())
    return std::nullopt;

  RestoredState restored;
  for (const json& entry : *params)
  {
    if (!entry.is_object())
      return std::nullopt;
    const json* name = Member(entry, "name");
    if (!name || !name->is_string())
      return std::nullopt;
    const auto p = MatchParam(name->get_ref<const std::string&>(), names, thresholdUnitAccepted);
    if (!p)
      continue;
    const json* stored = Member(entry, "value");
    const auto value = stored ? ReadNumber(*stored) : std::nullopt;
    if (!value)
      return std::nullopt;
    if (*p == kReserved4)
      restored.paramValues[*p] = 0.0;
    else if (*p == kGroupID)
      restored.paramValues[*p] = std::clamp(*value, 1.0, 8.0);
    else
      restored.paramValues[*p] = *value;
  }

  if (const json* stored = Member(document, "groupPreset"))
  {
    const auto preset = ReadInt(*stored);
    if (!preset)
      return std::nullopt;
    restored.groupPreset = std::clamp(*preset, 0, kNumGroupPresets - 1);
  }

  restored.learnResult = ReadLearnResult(document);
  return restored;
}

std::optional<FramedText> ReadFramedText(std::span<const std::uint8_t> chunk, int startPos)
{
  if (startPos < 0 || static_cast<std::size_t>(startPos) > chunk.size())
    return std::nullopt;
  const auto rest = chunk.subspan(static_cast<std::size_t>(startPos));
  if (rest.size() < 4)
    return std::nullopt;
  const std::int32_t length = LengthAtStart(rest);
  if (length < 0 || static_cast<std::size_t>(length) > rest.size() - 4 ||
      static_cast<std::int64_t>(startPos) + 4 + length > INT_MAX)
    return std::nullopt;

  std::string_view text(reinterpret_cast<const char*>(rest.data() + 4),
                        static_cast<std::size_t>(length));
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  return FramedText{text, startPos + 4 + length};
}

int ParameterListEnd(std::span<const std::uint8_t> chunk, int startPos, const ParamRanges& ranges)
{
  if (startPos < 0 || static_cast<std::size_t>(startPos) > chunk.size())
    return -1;
  const auto rest = chunk.subspan(static_cast<std::size_t>(startPos));
  const std::size_t count = rest.size() / sizeof(double);
  if (count == 0 || count > ranges.size() || BeginsAsFramedDocument(rest))
    return -1;
  for (std::size_t p = 0; p < count; ++p)
  {
    const auto value =
      std::bit_cast<double>(LittleEndianBits(rest.subspan(p * sizeof(double), sizeof(double))));
    if (!std::isfinite(value) || value < ranges[p].min || value > ranges[p].max)
      return -1;
  }
  return startPos + static_cast<int>(count * sizeof(double));
}
