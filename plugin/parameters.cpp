#include <string>
#include <vector>

#include "group/group_offsets.h"
#include "plugin/brimel_stavemark.h"

namespace
{

template <std::size_t N>
std::vector<std::string> ItemTexts(const std::array<std::string_view, N>& names)
{
  return {names.begin(), names.end()};
}

} // namespace

void BrimelStavemark::InitParameters()
{
  using iplug::IParam;
  constexpr int kHostCannotAutomate = IParam::kFlagCannotAutomate;

  // Bypass first, then the rest in index order.
  GetParam(kBypass)->InitBool("Bypass", false, "", IParam::kFlagMeta);
  GetParam(kOutputGain)->InitDouble("Output Gain", 0.0, -60.0, 60.0, 0.1, "dB", IParam::kFlagMeta);
  GetParam(kGroupPreset)->InitEnum("Group Preset", kPresetBalanced, ItemTexts(kGroupPresetNames),
                                   kHostCannotAutomate);
  GetParam(kReserved3)->InitBool("Reserved 3", false, "", kHostCannotAutomate);
  GetParam(kReserved4)->InitBool("Reserved 4", false, "", kHostCannotAutomate);
  GetParam(kReserved5)->InitDouble("Reserved 5", 12.0, 0.0, 36.0, 0.5, "dB", kHostCannotAutomate);
  GetParam(kGroupID)->InitInt("Group ID", 1, 1, 8);
  GetParam(kReserved7)->InitBool("Reserved 7", false, "", kHostCannotAutomate);
  GetParam(kReserved8)->InitBool("Reserved 8", false, "", kHostCannotAutomate);
  GetParam(kTrackType)->InitEnum("Track Type", kTrackAuto, ItemTexts(kTrackTypeNames),
                                 kHostCannotAutomate);
  GetParam(kLearnThreshold)->InitDouble("Learn Threshold", -50.0, -70.0, -10.0, 0.5, "dB",
                                        kHostCannotAutomate);
  GetParam(kOffsetType)->InitEnum("Offset Type", kSourceDrums, ItemTexts(kSourceNames),
                                  kHostCannotAutomate);
  for (int source = 0; source < kNumSources; ++source)
    GetParam(kSourceOffset0 + source)
      ->InitDouble(std::string(kSourceNames[source]) + " Offset", 0.0, -kSourceOffsetLimitDB, kSourceOffsetLimitDB, 0.1, "dB",
                   kHostCannotAutomate);
}
