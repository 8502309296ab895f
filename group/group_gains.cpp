/*
 * Computes the matched gains of a group. Each member's level is its input loudness plus its own
 * base gain. One member is chosen as the reference, and every member is moved towards the
 * reference level, lowered by its class's below-reference amount and raised by the preset's style
 * offset. The lookups for class words, preset names, style offsets and below-reference amounts all
 * come from tables and fall back to neutral values for indexes out of range.
 */
#include "group/group_gains.h"

#include "group/group_types.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by ESource, in the same order as kSourceClassWords.
constexpr std::array<double, kNumSources> kBelowReferenceDB = {3, 0, 0, 0, 0, 6, 3, 3, 3, 0, 3, 3};

constexpr std::array<const char*, kNumSources> kSourceClassWords = {
  "other", "kick", "snare", "bass", "voice", "backing vocal",
  "guitar", "synth", "keyboards", "drums", "claps", "cymbals"};

// Reference classes in the order they are searched.
constexpr std::array<std::uint32_t, 4> kReferenceSearchOrder = {kSourceSnare, kSourceKick,
                                                                kSourceDrums, kSourceLeadVocal};

constexpr std::uint32_t SourceBit(std::uint32_t source) { return 1u << source; }

// The classes each Group Preset moves, and by how much.
struct PresetStyle
{
  // A bit mask of ESource values, built with SourceBit.
  std::uint32_t classes;
  double offsetDB;
};

constexpr std::array<PresetStyle, kNumGroupPresets> kPresetStyles = {{
  {0, 0.0},                                                                   // Balanced
  {SourceBit(kSourceLeadVocal) | SourceBit(kSourceBackingVocals), 3.0},       // Vocal Upfront
  {SourceBit(kSourceKick) | SourceBit(kSourceSnare) | SourceBit(kSourceBass) | SourceBit(kSourceDrums)
     | SourceBit(kSourceClaps),
   3.0},                                                                      // Rhythm Focus
  {SourceBit(kSourceGuitar), 3.0},                                            // Guitar Heavy
  {SourceBit(kSourceSynth) | SourceBit(kSourceKeyboards), 3.0},               // Synth Focus
  {SourceBit(kSourceGuitar) | SourceBit(kSourceKeyboards), 3.0},              // Acoustic / Keys Focus
  {SourceBit(kSourceBackingVocals), 3.0},                                     // Backing Lift
  {SourceBit(kSourceLeadVocal) | SourceBit(kSourceBackingVocals), -3.0},      // Instrumental
  {SourceBit(kSourceKick) | SourceBit(kSourceBass), 3.0},                     // Low-End Focus
}};

bool IsUsable(const GroupMember& member)
{
  // A member whose base gain already goes beyond ±kMaxGroupGainDB is unusable, as is one with a
  // non-finite loudness or base gain.
  return member.valid && std::isfinite(member.inputLUFS) && std::isfinite(member.baseGainDB)
         && std::abs(member.baseGainDB) <= kMaxGroupGainDB;
}

double Level(const GroupMember& member) { return member.inputLUFS + member.baseGainDB; }

int FindReference(const std::vector<GroupMember>& members)
{
  for (const std::uint32_t referenceClass : kReferenceSearchOrder)
  {
    int best = -1;
    for (int i = 0; i < static_cast<int>(members.size()); ++i)
      if (members[i].source == referenceClass && (best < 0 || Level(members[i]) > Level(members[best])))
        best = i;
    // The first class with any member decides, so a louder kick never displaces a quieter snare.
    if (best >= 0)
      return best;
  }
  return -1;
}
}

double BelowReferenceDB(std::uint32_t source)
{
  return source < kBelowReferenceDB.size() ? kBelowReferenceDB[source] : 0.0;
}

double GroupStyleOffset(std::uint32_t preset, std::uint32_t source)
{
  if (preset >= kPresetStyles.size() || source >= kNumSources)
    return 0.0;
  const PresetStyle& style = kPresetStyles[preset];
  return (style.classes & SourceBit(source)) != 0 ? style.offsetDB : 0.0;
}

const char* SourceClassWord(std::uint32_t source)
{
  return source < kSourceClassWords.size() ? kSourceClassWords[source] : kSourceClassWords[kSourceOther];
}

const char* GroupPresetName(std::uint32_t preset)
{
  return preset < kNumGroupPresets ? kGroupPresetNames[preset].data() : kGroupPresetNames[kPresetBalanced].data();
}

GroupGainResult ComputeGroupGains(const std::vector<GroupMember>& members, std::uint32_t preset)
{
  GroupGainResult result;
  if (members.empty())
    return result;
  result.validCount = static_cast<std::uint32_t>(std::ranges::count_if(members, IsUsable));
  // One unusable member leaves complete false and gains empty, though validCount still counts the
  // usable ones.
  if (result.validCount != members.size())
    return result;
  result.complete = true;

  result.referenceIndex = FindReference(members);
  result.hasReference = result.referenceIndex >= 0;
  if (result.hasReference)
  {
    const GroupMember& reference = members[result.referenceIndex];
    result.referenceClass = reference.source;
    result.referenceLevel = Level(reference);
  }

  result.gains.reserve(members.size());
  for (const GroupMember& member : members)
  {
    const double style = GroupStyleOffset(preset, member.source);
    // Without a reference each member keeps its base gain plus the style offset.
    double gain = member.baseGainDB + style;
    if (result.hasReference)
    {
      // Example: with a reference level of -18, a member at -24 with below-reference 0 and style
      // +3 gets a target of -15, so a correction of +9 is added to its base gain.
      const double target = result.referenceLevel - BelowReferenceDB(member.source) + style;
      const double correction = target - Level(member);
      // A non-finite correction keeps only the base gain and drops the style offset; otherwise the
      // correction is capped at ±kMaxGroupCorrectionDB before the base gain is added.
      gain = std::isfinite(correction)
               ? member.baseGainDB + std::clamp(correction, -kMaxGroupCorrectionDB, kMaxGroupCorrectionDB)
               : member.baseGainDB;
    }
    result.gains.push_back(std::clamp(gain, -kMaxGroupGainDB, kMaxGroupGainDB));
  }
  return result;
}
