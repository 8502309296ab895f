/*
 * Checks the pure group-gain arithmetic. ComputeGroupGains picks a reference among the valid
 * members and turns each member's input loudness plus base gain into a final gain.
 * GroupStyleOffset, BelowReferenceDB, SourceClassWord, GroupPresetName and SourceForTrackType
 * supply the per-preset and per-source tables it draws on. The table rows pin the reference
 * choice, placement under the reference, the 12 dB correction limit, the 60 dB ceiling and what
 * makes a group incomplete. The other tests pin every table entry and the fallbacks for indices
 * one past the end.
 */
#include "group/group_gains.h"

#include "plugin/stavemark_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Builds a valid member whose correction is limited to 12 dB either way. Every member shares band
// 2, so rows differ only in source, level and base gain. The group sees a member's level as
// inputLUFS + baseGainDB.
GroupMember Member(std::uint32_t source, double inputLUFS, double baseGainDB)
{
  return GroupMember{.valid = true, .source = source, .inputLUFS = inputLUFS, .baseGainDB = baseGainDB,
                     .maxCorrectionDB = 12.0, .bandIndex = 2};
}

// One table row: the members and preset passed in, then the expected completeness, valid count,
// reference position and per-member gains. Incomplete rows expect no reference and an empty gains
// list.
struct GainCase
{
  std::string name;
  std::vector<GroupMember> members;
  std::uint32_t preset;
  bool complete;
  std::uint32_t validCount;
  int referenceIndex;  // -1: no reference
  std::vector<double> gains;
};
}

TEST(ComputeGroupGains, Table)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Trace of the first row: the snare at -26+6 = -20 is the reference and keeps its base 6. The
  // kick at -18 is pulled down 2 dB to 0, and the vocal at -25 gets +5 on its base 5, giving 10.
  // In the "stop at +60" row, -90+55 = -35 wants +15, which is limited to +12, and 55+12 = 67 is
  // cut to 60.
  const std::vector<GainCase> cases = {
    // Levels -20 (snare), -18 (kick), -25 (vocal): the snare leads although the kick is louder.
    {"snare leads kick and vocal",
     {Member(kSourceSnare, -26, 6), Member(kSourceKick, -20, 2), Member(kSourceLeadVocal, -30, 5)},
     kPresetBalanced, true, 3, 0, {6, 0, 10}},
    {"equal snares: the earlier is the reference",
     {Member(kSourceSnare, -20, 0), Member(kSourceSnare, -22, 2)}, kPresetBalanced, true, 2, 0, {0, 2}},
    {"louder snare of two is the reference",
     {Member(kSourceSnare, -24, 0), Member(kSourceSnare, -20, 0)}, kPresetBalanced, true, 2, 1, {4, 0}},
    {"kick leads without a snare, drums without a kick, voice last",
     {Member(kSourceLeadVocal, -10, 0), Member(kSourceDrums, -30, 0), Member(kSourceKick, -20, 0)},
     kPresetBalanced, true, 3, 2, {-10, 10, 0}},
    {"voice is the last resort", {Member(kSourceBass, -20, 1), Member(kSourceLeadVocal, -15, 0)},
     kPresetBalanced, true, 2, 1, {5, 0}},
    {"drums lead a louder voice", {Member(kSourceLeadVocal, -16, 0), Member(kSourceDrums, -20, 0)},
     kPresetBalanced, true, 2, 1, {-4, 0}},
    {"keyboards sit 3 dB under the reference",
     {Member(kSourceSnare, -20, 0), Member(kSourceKeyboards, -20, 0)}, kPresetBalanced, true, 2, 0, {0, -3}},
    {"guitar and synth only: base gains plus style",
     {Member(kSourceGuitar, -20, 1), Member(kSourceSynth, -25, -2)}, kPresetGuitarHeavy, true, 2, -1, {4, -2}},
    {"backing vocal with Vocal Upfront sits 6 dB under and gets +3",
     {Member(kSourceSnare, -20, 0), Member(kSourceBackingVocals, -20, 0)}, kPresetVocalUpfront, true, 2, 0,
     {0, -3}},
    {"backing vocal with Instrumental", {Member(kSourceSnare, -20, 0), Member(kSourceBackingVocals, -20, 0)},
     kPresetInstrumental, true, 2, 0, {0, -9}},
    {"the reference gets its own style as correction",
     {Member(kSourceSnare, -20, 0), Member(kSourceGuitar, -23, 0)}, kPresetRhythmFocus, true, 2, 0, {3, 0}},
    {"a member 20 dB short is corrected by +12 only",
     {Member(kSourceSnare, -20, 0), Member(kSourceBass, -40, 0)}, kPresetBalanced, true, 2, 0, {0, 12}},
    {"a member 20 dB too loud is corrected by -12 only",
     {Member(kSourceSnare, -20, 0), Member(kSourceBass, 0, 0)}, kPresetBalanced, true, 2, 0, {0, -12}},
    {"own gain of exactly 60 dB is usable", {Member(kSourceSnare, -20, 0), Member(kSourceBass, -80, 60)},
     kPresetBalanced, true, 2, 0, {0, 60}},
    {"gains stop at +60 dB", {Member(kSourceSnare, -20, 0), Member(kSourceBass, -90, 55)}, kPresetBalanced,
     true, 2, 0, {0, 60}},
    {"own gain of 61 dB makes the group incomplete",
     {Member(kSourceSnare, -20, 0), Member(kSourceBass, -80, 61)}, kPresetBalanced, false, 1, -1, {}},
    {"a member without a result makes the group incomplete", {Member(kSourceSnare, -20, 0), GroupMember{}},
     kPresetBalanced, false, 1, -1, {}},
    {"a loudness that is not a number makes the group incomplete",
     {Member(kSourceSnare, nan, 0), Member(kSourceBass, -20, 0)}, kPresetBalanced, false, 1, -1, {}},
    {"empty group", {}, kPresetBalanced, false, 0, -1, {}},
  };
  for (const GainCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const GroupGainResult result = ComputeGroupGains(c.members, c.preset);
    EXPECT_EQ(result.complete, c.complete);
    EXPECT_EQ(result.validCount, c.validCount);
    // hasReference must agree with the -1 sentinel, so the guitar-and-synth row expects both false
    // and -1.
    EXPECT_EQ(result.hasReference, c.referenceIndex >= 0);
    EXPECT_EQ(result.referenceIndex, c.referenceIndex);
    if (c.referenceIndex >= 0)
    {
      // The reported level is the member's level after its base gain; in the "louder snare" row
      // that is -20 + 0.
      const GroupMember& reference = c.members[c.referenceIndex];
      EXPECT_EQ(result.referenceClass, reference.source);
      EXPECT_DOUBLE_EQ(result.referenceLevel, reference.inputLUFS + reference.baseGainDB);
    }
    // ASSERT ends the row before indexing if the sizes differ.
    ASSERT_EQ(result.gains.size(), c.gains.size());
    for (std::size_t i = 0; i < c.gains.size(); ++i)
      EXPECT_DOUBLE_EQ(result.gains[i], c.gains[i]) << "member " << i;
  }
}

// Every entry is 0, +3 or -3, and the Balanced row is all zero, so Balanced gains come from level
// matching alone.
TEST(GroupStyleOffset, EveryPresetAndClass)
{
  // Rows: presets in EGroupPreset order; columns: ESource order.
  const double expected[kNumGroupPresets][kNumSources] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // Balanced
    {0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0},    // Vocal Upfront
    {0, 3, 3, 3, 0, 0, 0, 0, 0, 3, 3, 0},    // Rhythm Focus
    {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0},    // Guitar Heavy
    {0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0},    // Synth Focus
    {0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0},    // Acoustic / Keys Focus
    {0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0},    // Backing Lift
    {0, 0, 0, 0, -3, -3, 0, 0, 0, 0, 0, 0},  // Instrumental
    {0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},    // Low-End Focus
  };
  for (std::uint32_t preset = 0; preset < kNumGroupPresets; ++preset)
    for (std::uint32_t source = 0; source < kNumSources; ++source)
      EXPECT_EQ(GroupStyleOffset(preset, source), expected[preset][source])
        << kGroupPresetNames[preset] << " / " << kSourceNames[source];
  // An index one past the end of either table yields 0 dB.
  EXPECT_EQ(GroupStyleOffset(kPresetLowEndFocus, kNumSources), 0.0);
  EXPECT_EQ(GroupStyleOffset(kNumGroupPresets, kSourceKick), 0.0);
}

TEST(GroupGainsWords, ClassWordsAndPlacementOutsideTheRangeFallBack)
{
  EXPECT_STREQ(SourceClassWord(kSourceLeadVocal), "voice");
  EXPECT_STREQ(SourceClassWord(kSourceBackingVocals), "backing vocal");
  // A source past the end falls back to the word "other".
  EXPECT_STREQ(SourceClassWord(kNumSources), "other");
  EXPECT_STREQ(GroupPresetName(kPresetAcousticKeysFocus), "Acoustic / Keys Focus");
  EXPECT_STREQ(GroupPresetName(99), "Balanced");
  // The backing vocal sits 6 dB under the reference, so Vocal Upfront's +3 style leaves it a net 3
  // dB under.
  EXPECT_EQ(BelowReferenceDB(kSourceBackingVocals), 6.0);
  EXPECT_EQ(BelowReferenceDB(kNumSources), 0.0);
}

TEST(GroupTables, TrackTypeSourcesAndPlacementBelowTheReference)
{
  // Track Types 1..12 in ETrackType order; "Other" is 9 as a track type and 0 as a source.
  const int sources[kNumTrackTypes] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 10, 11};
  // The loop starts at kTrackKick, so the leading -1 entry is never compared. A valid type must
  // ignore the fallback passed second.
  for (int type = kTrackKick; type < kNumTrackTypes; ++type)
    EXPECT_EQ(SourceForTrackType(type, -1), sources[type]) << kTrackTypeNames[type];
  // Auto, and any number outside the type range, return the fallback unchanged.
  for (const int outside : {int{kTrackAuto}, -1, int{kNumTrackTypes}})
    EXPECT_EQ(SourceForTrackType(outside, kSourceSynth), kSourceSynth) << outside;

  // dB below the reference level, by ESource.
  const double below[kNumSources] = {3, 0, 0, 0, 0, 6, 3, 3, 3, 0, 3, 3};
  // These placements drive the keyboards row: with a -20 reference, a keyboard is aimed at -23.
  for (std::uint32_t source = 0; source < kNumSources; ++source)
    EXPECT_EQ(BelowReferenceDB(source), below[source]) << kSourceNames[source];
}
