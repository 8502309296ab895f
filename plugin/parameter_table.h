/*
 * Declares every parameter as one compile-time table built from small ParamSpec helpers, with one
 * entry per EParams index. The constants that follow are derived from the table: the reserved
 * count, the gain limit and the reserved test. An entry no helper sets keeps ParamSpec's defaults,
 * which make it a 0..1 bool with step 1 that the host cannot automate. Reserved entries are held
 * at their defaults and can be hidden from the host.
 */
#pragma once

#include "group/group_offsets.h"
#include "platform/iparam.h"
#include "plugin/stavemark_types.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

// One parameter as the host and the editor see it. Enumerations take their items from the
// value lists; source offsets append nameSuffix to their source's name.
struct ParamSpec
{
  iplug::IParam::EType type = iplug::IParam::kTypeBool;
  std::string_view name;
  double defaultValue = 0.0;
  double minValue = 0.0;
  double maxValue = 1.0;
  double step = 1.0;
  std::string_view unit;
  // A parameter becomes automatable only by setting other flags.
  int flags = iplug::IParam::kFlagCannotAutomate;
  bool reserved = false;  // kept at its default; hidden where the deliverable says so
  // Used only by enumerations.
  std::span<const std::string_view> items;
  std::string_view nameSuffix;
};

namespace param_spec
{
constexpr ParamSpec Double(std::string_view name, double defaultValue, double minValue,
                           double maxValue, double step, int flags)
{
  ParamSpec spec;
  spec.type = iplug::IParam::kTypeDouble;
  spec.name = name;
  spec.defaultValue = defaultValue;
  spec.minValue = minValue;
  spec.maxValue = maxValue;
  spec.step = step;
  // Every Double parameter is in dB.
  spec.unit = "dB";
  spec.flags = flags;
  return spec;
}

constexpr ParamSpec Enum(std::string_view name, int defaultValue,
                         std::span<const std::string_view> items)
{
  ParamSpec spec;
  spec.type = iplug::IParam::kTypeEnum;
  spec.name = name;
  spec.defaultValue = defaultValue;
  // minValue stays 0, so an enumeration of 4 items spans 0..3.
  spec.maxValue = static_cast<double>(items.size()) - 1.0;
  spec.items = items;
  return spec;
}

constexpr ParamSpec Reserved(ParamSpec spec)
{
  spec.reserved = true;
  return spec;
}

// A bool with the default flags, marked reserved.
constexpr ParamSpec ReservedSwitch(std::string_view name)
{
  ParamSpec spec;
  spec.name = name;
  return Reserved(spec);
}
} // namespace param_spec

// The parameter table, by EParams index.
inline constexpr std::array<ParamSpec, kNumParams> kParamTable = [] {
  using iplug::IParam;
  using namespace param_spec;
  constexpr int kHostCannotAutomate = IParam::kFlagCannotAutomate;
  std::array<ParamSpec, kNumParams> table{};
  // ±60 dB in 0.1 steps; this maxValue is also kOutputGainLimitDB.
  table[kOutputGain] = Double("Output Gain", 0.0, -60.0, 60.0, 0.1, IParam::kFlagMeta);
  table[kBypass].name = "Bypass";
  table[kBypass].flags = IParam::kFlagMeta;
  table[kGroupPreset] = Enum("Group Preset", kPresetBalanced, kGroupPresetNames);
  table[kReserved3] = ReservedSwitch("Reserved 3");
  table[kReserved4] = ReservedSwitch("Reserved 4");
  table[kReserved5] = Reserved(Double("Reserved 5", 12.0, 0.0, 36.0, 0.5, kHostCannotAutomate));
  // An integer from 1 to 8 with no flags, so the host may automate it.
  table[kGroupID].type = IParam::kTypeInt;
  table[kGroupID].name = "Group ID";
  table[kGroupID].defaultValue = 1.0;
  table[kGroupID].minValue = 1.0;
  table[kGroupID].maxValue = 8.0;
  table[kGroupID].flags = IParam::kFlagsNone;
  table[kReserved7] = ReservedSwitch("Reserved 7");
  table[kReserved8] = ReservedSwitch("Reserved 8");
  table[kTrackType] = Enum("Track Type", kTrackAuto, kTrackTypeNames);
  table[kLearnThreshold] =
    Double("Learn Threshold", -50.0, -70.0, -10.0, 0.5, kHostCannotAutomate);
  table[kOffsetType] = Enum("Offset Type", kSourceDrums, kSourceNames);
  for (int source = 0; source < kNumSources; ++source)
  {
    // Each offset takes its source's name with " Offset" appended and spans ±kSourceOffsetLimitDB.
    table[kSourceOffset0 + source] = Double(kSourceNames[source], 0.0, -kSourceOffsetLimitDB,
                                            kSourceOffsetLimitDB, 0.1, kHostCannotAutomate);
    table[kSourceOffset0 + source].nameSuffix = " Offset";
  }
  return table;
}();

// Counted at compile time; the table marks five entries reserved (3, 4, 5, 7 and 8).
inline constexpr int kNumReservedParams = static_cast<int>(
  std::ranges::count_if(kParamTable, [](const ParamSpec& spec) { return spec.reserved; }));

// The output gain's range, which also limits every gain the plug-in learns.
inline constexpr double kOutputGainLimitDB = kParamTable[kOutputGain].maxValue;
// The loudness a learned gain brings the track's output to, in LUFS.
inline constexpr double kOutputTargetLUFS = -30.0;

inline constexpr bool IsReservedParam(int paramIdx)
{
  // The bounds test comes first, so a negative or too-large index gives false instead of reading
  // past the table.
  return paramIdx >= 0 && paramIdx < kNumParams && kParamTable[paramIdx].reserved;
}
