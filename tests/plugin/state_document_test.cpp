/*
 * Tests the functions behind the state chunk. WriteStateDocument and ReadStateDocument convert
 * between saved state and JSON text, matching parameters by name. ReadFramedText pulls the text
 * out of a length-prefixed chunk, and ParameterListEnd decides whether bytes form a bare list of
 * parameter values. Reading fails at two levels: a malformed document or a bad top-level field
 * makes the whole read return nullopt, while a bad learn result or an unknown parameter is dropped
 * and the rest is kept. Each parameter value is optional, so a parameter the document does not
 * give stays unset.
 */
#include "plugin/state_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
ParamNames TestParamNames()
{
  // Each offset name is its source's name plus " Offset", placed from kSourceOffset0 on, after the
  // twelve fixed names.
  static const std::array<std::string, kNumSources> offsetNames = [] {
    std::array<std::string, kNumSources> names;
    for (int i = 0; i < kNumSources; ++i)
      names[i] = std::string(kSourceNames[i]) + " Offset";
    return names;
  }();
  ParamNames names = {"Output Gain", "Bypass",     "Group Preset", "Reserved 3",
                      "Reserved 4",  "Reserved 5", "Group ID",     "Reserved 7",
                      "Reserved 8",  "Track Type", "Learn Threshold", "Offset Type"};
  for (int i = 0; i < kNumSources; ++i)
    names[kSourceOffset0 + i] = offsetNames[i];
  return names;
}

const ParamNames kNames = TestParamNames();

// A learned result as this build writes it: Synth with its -3 dB boost.
json StoredResult(int version)
{
  return {{"ready", true},          {"formulaVersion", version},   {"momentaryLUFS", -12.5},
          {"inputNormalizationDB", 6.0}, {"referenceBandLUFS", -20.0}, {"referenceBandIndex", 1},
          {"sourceBoostDB", -3.0},  {"source", 7},                 {"detectedSource", 0}};
}

json Document(json stavemark)
{
  // A minimal readable document with one Output Gain of -4.5 and the peak unit, so each case can
  // check that the parameters survive whatever happens to the learn result.
  return {{"params", json::array({{{"name", "Output Gain"}, {"value", -4.5}}})},
          {"learnThresholdUnit", "dBFS peak"},
          {"stavemark", std::move(stavemark)}};
}

std::optional<RestoredState> Read(const json& document)
{
  // Goes through text, so the reader sees exactly what dump produces.
  return ReadStateDocument(document.dump(), kNames);
}

TEST(StateDocument, LearnResultRoundTrips)
{
  SavedState state;
  state.version = "1.0.2";
  state.groupApplied = true;
  state.groupPreset = 3;
  state.paramValues[kOutputGain] = -4.5;
  LearnResult learned;
  learned.momentaryLUFS = -12.25;
  learned.inputNormalizationDB = 6.0;
  learned.referenceBandLUFS = -20.0;
  learned.referenceBandIndex = 2;
  learned.sourceBoostDB = 3.0;
  learned.source = 1;
  learned.detectedSource = 1;
  state.learnResult = learned;

  // The written stavemark object has sorted keys and a formulaVersion of 10 added by the writer,
  // though the saved state sets no such field.
  const std::string text = WriteStateDocument(state, kNames);
  EXPECT_NE(text.find(R"("stavemark":{"detectedSource":1,"formulaVersion":10,)"
                      R"("inputNormalizationDB":6.0,"momentaryLUFS":-12.25,"ready":true,)"
                      R"("referenceBandIndex":2,"referenceBandLUFS":-20.0,"source":1,)"
                      R"("sourceBoostDB":3.0})"),
            std::string::npos)
    << text;
  const auto restored = ReadStateDocument(text, kNames);
  ASSERT_TRUE(restored);
  ASSERT_TRUE(restored->learnResult);
  EXPECT_EQ(restored->learnResult->momentaryLUFS, -12.25);
  EXPECT_EQ(restored->learnResult->referenceBandIndex, 2);
  EXPECT_EQ(restored->learnResult->source, 1);
  EXPECT_EQ(restored->paramValues[kOutputGain], -4.5);
  EXPECT_EQ(restored->groupPreset, 3);
}

TEST(StateDocument, LearnResultVariants)
{
  struct Case
  {
    const char* what;
    json stavemark;
    bool usable;
  };
  const auto without = [](json j, const char* key) {
    j.erase(key);
    return j;
  };
  const auto with = [](json j, const char* key, json value) {
    j[key] = std::move(value);
    return j;
  };
  // A version 4 style result: no detectedSource, Kick as the source and a 3 dB boost.
  json kickV4 = with(with(without(StoredResult(4), "detectedSource"), "source", 1), "sourceBoostDB", 3.0);
  // Accepted: the current version 10, versions 2 and 4 for a source up to 4 without
  // detectedSource, and version 9 with a 0 boost for Synth. Refused: versions 3 and 11, no
  // version, version 5 without detectedSource, a 0 boost at version 10, a boost that does not fit
  // the source at version 9, ready missing, false or not a boolean, wrong-typed or out-of-range
  // numbers, a band index of -1, and a stavemark that is not an object.
  const Case cases[] = {
    {"current version", StoredResult(10), true},
    {"version 2", with(kickV4, "formulaVersion", 2), true},
    {"version 3", StoredResult(3), false},
    {"version 11", StoredResult(11), false},
    {"no version", without(StoredResult(10), "formulaVersion"), false},
    {"version 4 without detected source, source at most 4", kickV4, true},
    {"version 4 without detected source, source Synth", without(StoredResult(4), "detectedSource"), false},
    {"version 5 without detected source", with(kickV4, "formulaVersion", 5), false},
    {"version 10 with the legacy boost", with(StoredResult(10), "sourceBoostDB", 0.0), false},
    {"version 9 with the legacy boost 0 for Synth", with(StoredResult(9), "sourceBoostDB", 0.0), true},
    {"version 9 with a boost of another class", with(StoredResult(9), "sourceBoostDB", 3.0), false},
    {"not ready", with(StoredResult(10), "ready", false), false},
    {"ready as a number", with(StoredResult(10), "ready", 1), false},
    {"no ready", without(StoredResult(10), "ready"), false},
    {"missing loudness", without(StoredResult(10), "momentaryLUFS"), false},
    {"boolean loudness", with(StoredResult(10), "momentaryLUFS", true), false},
    {"string source", with(StoredResult(10), "source", "7"), false},
    {"huge source", with(StoredResult(10), "source", 1e300), false},
    {"huge version", with(StoredResult(10), "formulaVersion", 1e300), false},
    {"huge band index", with(StoredResult(10), "referenceBandIndex", 4294967297ull), false},
    {"no reference band", with(StoredResult(10), "referenceBandIndex", -1), false},
    {"loudness out of range", with(StoredResult(10), "momentaryLUFS", 31.0), false},
    {"not an object", json::array({1, 2}), false},
  };
  for (const Case& c : cases)
  {
    const auto restored = Read(Document(c.stavemark));
    ASSERT_TRUE(restored) << c.what;  // a bad learn result never makes the document unreadable
    EXPECT_EQ(restored->learnResult.has_value(), c.usable) << c.what;
    EXPECT_EQ(restored->paramValues[kOutputGain], -4.5) << c.what;
  }

  const auto legacy = Read(Document(with(StoredResult(9), "sourceBoostDB", 0.0)));
  EXPECT_EQ(legacy->learnResult->sourceBoostDB, -3.0);  // today's boost for Synth
  const auto v4 = Read(Document(kickV4));
  EXPECT_EQ(v4->learnResult->detectedSource, 1);  // the chosen source stands in
}

TEST(StateDocument, ParametersByName)
{
  // Apply Group is an older name, read into Reserved 4 as 0; Group ID 12 is capped at 8; Reserved
  // 5 and Reserved 3 are ignored; an unknown entry without a value is skipped; of the two Kick
  // Offset entries the later one wins; and "dBFS RMS" is a unit under which the threshold is kept.
  const json document = {
    {"params", json::array({{{"name", "Apply Group"}, {"value", 1.0}},
                            {{"name", "Group ID"}, {"value", 12.0}},
                            {{"name", "Reserved 5"}, {"value", 30.0}},
                            {{"name", "Reserved 3"}, {"value", 1.0}},
                            {{"name", "Kick Offset"}, {"value", 2.5}},
                            {{"name", "Unknown"}},
                            {{"name", "Kick Offset"}, {"value", -1.5}},
                            {{"name", "Learn Threshold"}, {"value", -30.0}}})},
    {"learnThresholdUnit", "dBFS RMS"}};
  const auto restored = Read(document);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->paramValues[kReserved4], 0.0);
  EXPECT_EQ(restored->paramValues[kGroupID], 8.0);
  EXPECT_FALSE(restored->paramValues[kReserved5]);
  EXPECT_FALSE(restored->paramValues[kReserved3]);
  EXPECT_EQ(restored->paramValues[kSourceOffset0 + 1], -1.5);  // the last entry wins
  EXPECT_EQ(restored->paramValues[kLearnThreshold], -30.0);
  // Parameters and fields the document does not give stay unset rather than taking defaults.
  EXPECT_FALSE(restored->paramValues[kBypass]);
  EXPECT_FALSE(restored->groupPreset);
  EXPECT_FALSE(restored->learnResult);
}

TEST(StateDocument, ThresholdNeedsAKnownUnit)
{
  // An absent unit, an unknown one and a case-different spelling of the peak unit all drop the
  // threshold, while the rest of the document is still read.
  for (const json& unit : {json(), json("dB"), json("dbfs peak")})
  {
    json document = {{"params", json::array({{{"name", "Learn Threshold"}, {"value", -30.0}},
                                             {{"name", "Group ID"}, {"value", 3.0}}})}};
    if (!unit.is_null())
      document["learnThresholdUnit"] = unit;
    const auto restored = Read(document);
    ASSERT_TRUE(restored) << unit;
    EXPECT_FALSE(restored->paramValues[kLearnThreshold]) << unit;
    EXPECT_EQ(restored->paramValues[kGroupID], 3.0) << unit;
  }
}

TEST(StateDocument, GroupPresetIsLimited)
{
  // Values in range pass, 12 is capped at 8, -3 is raised to 0 and 5.9 is cut to 5; a number too
  // large for an int, a boolean or a string makes the whole document unreadable, unlike a bad
  // learn result.
  const std::pair<json, std::optional<int>> cases[] = {
    {12, 8}, {-3, 0}, {4, 4}, {5.9, 5}, {1e300, std::nullopt}, {true, std::nullopt},
    {"2", std::nullopt}};
  for (const auto& [stored, expected] : cases)
  {
    const auto restored = Read({{"params", json::array()}, {"groupPreset", stored}});
    EXPECT_EQ(restored.has_value(), expected.has_value()) << stored;
    if (restored && expected)
    {
      EXPECT_EQ(restored->groupPreset, *expected) << stored;
    }
  }
}

TEST(StateDocument, UnreadableDocuments)
{
  // Each one breaks the document's shape: not JSON, not an object, params missing or not an array,
  // an entry that is not an object or lacks a string name, a known parameter without a numeric
  // value, a non-string unit, or text after the document.
  const char* texts[] = {
    "",
    "not json",
    "[1,2]",
    R"({"params":{}})",
    R"({"groupPreset":1})",
    R"({"params":[1]})",
    R"({"params":[{"value":1.0}]})",
    R"({"params":[{"name":7,"value":1.0}]})",
    R"({"params":[{"name":"Bypass","value":true}]})",
    R"({"params":[{"name":"Bypass"}]})",
    R"({"params":[],"learnThresholdUnit":5})",
    R"({"params":[{"name":"Bypass","value":1.0}]} trailing)",
  };
  for (const char* text : texts)
    EXPECT_FALSE(ReadStateDocument(text, kNames)) << text;
  // An unknown name is skipped without its value being checked, so a string value there is
  // accepted.
  EXPECT_TRUE(ReadStateDocument(R"({"params":[{"name":"Nameless","value":"x"}]})", kNames));
}

std::vector<std::uint8_t> Framed(std::int32_t length, std::string_view text, int lead = 0)
{
  // Filler bytes come first so that a non-zero start can be tested; the length is written
  // separately from the text, so it may disagree with the text that follows.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(lead), 0xAA);
  const auto bits = static_cast<std::uint32_t>(length);
  for (int shift = 0; shift < 32; shift += 8)
    chunk.push_back(static_cast<std::uint8_t>(bits >> shift));  // little-endian
  for (const char c : text)
    chunk.push_back(static_cast<std::uint8_t>(c));
  return chunk;
}

TEST(StateChunkFraming, ReadsTheTextBehindItsLength)
{
  struct Case
  {
    const char* what;
    std::vector<std::uint8_t> chunk;
    int start;
    std::optional<std::string_view> text;
    int endPos;
  };
  // endPos is start + 4 + length: for start 3 and length 2 that is 9, and any bytes after the
  // frame are ignored; the text stops at the first NUL while endPos still counts the whole length,
  // so the NUL case gives "{}" and 9.
  const Case cases[] = {
    {"empty chunk", {}, 0, std::nullopt, -1},
    {"three bytes", std::vector<std::uint8_t>(3, 0), 0, std::nullopt, -1},
    {"length past the end", Framed(10, "{}"), 0, std::nullopt, -1},
    {"negative length", Framed(-2, "{}"), 0, std::nullopt, -1},
    {"largest length", Framed(INT32_MAX, "{}"), 0, std::nullopt, -1},
    {"negative start", Framed(2, "{}"), -1, std::nullopt, -1},
    {"start past the end", Framed(2, "{}"), 7, std::nullopt, -1},
    {"whole text", Framed(2, "{}"), 0, "{}", 6},
    {"start above 0", Framed(2, "{}", 3), 3, "{}", 9},
    {"text followed by more bytes", Framed(2, "{}xyzw"), 0, "{}", 6},
    {"NUL inside the text", Framed(5, std::string_view("{}\0ab", 5)), 0, "{}", 9},
    {"empty text", Framed(0, ""), 0, "", 4},
  };
  for (const Case& c : cases)
  {
    const auto framed = ReadFramedText(c.chunk, c.start);
    EXPECT_EQ(framed.has_value(), c.text.has_value()) << c.what;
    if (framed && c.text)
    {
      EXPECT_EQ(framed->text, *c.text) << c.what;
      EXPECT_EQ(framed->endPos, c.endPos) << c.what;
    }
  }
}
// Values as a plain parameter list stores them, then `tail` more bytes.
std::vector<std::uint8_t> ValueBytes(const std::vector<double>& values, std::size_t tail = 0)
{
  // Doubles are copied in native byte order, then tail zero bytes follow.
  std::vector<std::uint8_t> bytes(values.size() * sizeof(double) + tail);
  // memcpy is skipped when there are no values, since an empty vector's data() may be null, which
  // memcpy does not allow even for zero bytes.
  if (!values.empty())
    std::memcpy(bytes.data(), values.data(), values.size() * sizeof(double));
  return bytes;
}

// The bytes of zero values with their first bytes replaced.
std::vector<std::uint8_t> ValuesBeginningWith(std::vector<std::uint8_t> head, std::size_t values,
                                              std::size_t tail)
{
  std::vector<std::uint8_t> bytes = ValueBytes(std::vector<double>(values, 0.0), tail);
  // head must be no longer than the values plus tail, or the copy runs past the buffer.
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

TEST(StateChunkFraming, ParameterListsHoldValuesTheirParametersCanHold)
{
  ParamRanges ranges;
  // Every parameter gets the range -10 to 10, so the range cases depend only on the values.
  ranges.fill({-10.0, 10.0});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  std::vector<std::uint8_t> afterPrefix = ValueBytes({1.0, 2.0});
  // Three prefix bytes come before two values; read from start 3, the list ends at 3 + 16 = 19.
  afterPrefix.insert(afterPrefix.begin(), {'a', 'b', 'c'});
  struct Case
  {
    const char* what;
    std::vector<std::uint8_t> chunk;
    int start;
    int endPos;
  };
  // A list ends after its last whole value: three values and a 4-byte word give 24, with the
  // partial word left unread; more values than parameters, no whole value, a bad start, a NaN, an
  // infinity or a value out of range give -1.
  const Case cases[] = {
    {"a value per parameter", ValueBytes(std::vector<double>(kNumParams, 0.0)), 0,
     kNumParams * 8},
    {"fewer values, then a word", ValueBytes({-9.3, 1.0, 0.5}, 4), 0, 24},
    {"start above 0", afterPrefix, 3, 19},
    {"more values than parameters", ValueBytes(std::vector<double>(kNumParams + 1, 0.0)), 0, -1},
    {"no whole value", ValueBytes({}, 7), 0, -1},
    {"negative start", ValueBytes({1.0}), -1, -1},
    {"start past the end", ValueBytes({1.0}), 9, -1},
    {"a NaN", ValueBytes({1.0, nan}), 0, -1},
    {"an infinity", ValueBytes({-infinity, 1.0}), 0, -1},
    {"a value above its range", ValueBytes({1.0, 10.5}), 0, -1},
    {"a value below its range", ValueBytes({-10.5}), 0, -1},
    // Bytes that read as small values but begin as a framed document.
    {"a length whose text begins {\"", ValuesBeginningWith({8, 0, 0, 0, '{', '"'}, 3, 0), 0, -1},
    {"a length that frames the rest of the chunk", ValuesBeginningWith({20, 0, 0, 0}, 3, 4), 0,
     -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParameterListEnd(c.chunk, c.start, ranges), c.endPos) << c.what;
}
}  // namespace
