/*
 * Checks the plugin's parameter table and how each parameter change reaches the plugin's fields.
 * kTable lists every parameter in index order with its name, type, range, default, step, label and
 * flags, and the first test compares it with the live parameters. The other tests set parameters
 * through SetPlain or the host, then read the fields the change handling writes: source offsets
 * with their dirty and push masks, the gain in force, and the group and track type flags. The
 * group monitor is stopped for the suite, so these hand-set fields are not changed between steps.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "group/group_registry.h"
#include "plugin_test_support.h"

namespace
{

using iplug::IParam;

struct ParamRow
{
  int index;
  const char* name;
  IParam::EType type;
  double min, max, defaultValue, step;
  const char* label;
  int flags;
};

// The offsets start at kSourceOffset0 and follow the source enumeration, so each source's offset
// parameter sits that many places after it.
constexpr int kKickOffset = kSourceOffset0 + static_cast<int>(kSourceKick);
constexpr int kSnareOffset = kSourceOffset0 + static_cast<int>(kSourceSnare);
constexpr int kBassOffset = kSourceOffset0 + static_cast<int>(kSourceBass);
constexpr int kNoAuto = IParam::kFlagCannotAutomate;
constexpr int kMeta = IParam::kFlagMeta;

// Rows 12 to 23 are the twelve per-source offsets, each running from -12 to 12 dB in 0.1 dB steps
// and not automatable.
const ParamRow kTable[] = {
  {kOutputGain, "Output Gain", IParam::kTypeDouble, -60, 60, 0, 0.1, "dB", kMeta},
  {kBypass, "Bypass", IParam::kTypeBool, 0, 1, 0, 1, "", kMeta},
  {kGroupPreset, "Group Preset", IParam::kTypeEnum, 0, 8, 0, 1, "", kNoAuto},
  {kReserved3, "Reserved 3", IParam::kTypeBool, 0, 1, 0, 1, "", kNoAuto},
  {kReserved4, "Reserved 4", IParam::kTypeBool, 0, 1, 0, 1, "", kNoAuto},
  {kReserved5, "Reserved 5", IParam::kTypeDouble, 0, 36, 12, 0.5, "dB", kNoAuto},
  {kGroupID, "Group ID", IParam::kTypeInt, 1, 8, 1, 1, "", 0},
  {kReserved7, "Reserved 7", IParam::kTypeBool, 0, 1, 0, 1, "", kNoAuto},
  {kReserved8, "Reserved 8", IParam::kTypeBool, 0, 1, 0, 1, "", kNoAuto},
  {kTrackType, "Track Type", IParam::kTypeEnum, 0, 12, 0, 1, "", kNoAuto},
  {kLearnThreshold, "Learn Threshold", IParam::kTypeDouble, -70, -10, -50, 0.5, "dB", kNoAuto},
  {kOffsetType, "Offset Type", IParam::kTypeEnum, 0, 11, 9, 1, "", kNoAuto},
  {12, "Other Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {13, "Kick Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {14, "Snare Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {15, "Bass Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {16, "Lead Vocal Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {17, "Backing Vocals Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {18, "Guitar Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {19, "Synth Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {20, "Keyboards Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {21, "Drums Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {22, "Claps Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
  {23, "Cymbals Offset", IParam::kTypeDouble, -12, 12, 0, 0.1, "dB", kNoAuto},
};

class PluginParameters : public ::testing::Test
{
protected:
  // The monitor would act on the learn state these tests set by hand.
  static void SetUpTestSuite() { GetGroupRegistry().stop(); }

  ScopedDataHome home;
  RecordingStavemark plugin;
};

} // namespace

TEST_F(PluginParameters, TableHoldsEveryParameterWithItsDescription)
{
  ASSERT_EQ(plugin.NParams(), kNumParams);
  // The size check makes sure no parameter escapes the comparison below.
  ASSERT_EQ(std::size(kTable), static_cast<std::size_t>(kNumParams));
  for (const ParamRow& row : kTable)
  {
    const IParam& param = *plugin.GetParam(row.index);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(param.Name(), row.name);
    EXPECT_EQ(param.Type(), row.type);
    EXPECT_EQ(param.GetMin(), row.min);
    EXPECT_EQ(param.GetMax(), row.max);
    EXPECT_EQ(param.GetDefault(), row.defaultValue);
    EXPECT_EQ(param.Value(), row.defaultValue);
    EXPECT_EQ(param.GetStep(), row.step);
    EXPECT_EQ(param.Label(), row.label);
    EXPECT_EQ(param.Flags(), row.flags);
  }
  EXPECT_EQ(plugin.GetParam(kTrackType)->DisplayText(9), "Other");
  EXPECT_EQ(plugin.GetParam(kOffsetType)->DisplayText(9), "Drums");
  EXPECT_EQ(plugin.GetParam(kGroupPreset)->DisplayText(5), "Acoustic / Keys Focus");
  EXPECT_EQ(plugin.NPresets(), 1);
  EXPECT_EQ(plugin.GetPresetName(0), "Empty");
}

TEST_F(PluginParameters, OffsetEditsAreLimitedAndHandedToTheGroup)
{
  // 20 dB is above the 12 dB maximum and is stored as 12. The edit sets the kick dirty bit, but
  // the applied offset stays at 0 until the group takes it.
  SetPlain(plugin, kKickOffset, 20.0);
  EXPECT_EQ(plugin.mSourceOffsets[kSourceKick], 12.0);
  EXPECT_EQ(plugin.mOffsetDirtyMask, 1u << kSourceKick);
  EXPECT_EQ(plugin.mAppliedSourceOffsets[kSourceKick], 0.0);

  SetPlain(plugin, kSnareOffset, -3.04);
  // -3.04 snaps to the 0.1 dB step, giving -3.0.
  EXPECT_NEAR(plugin.mSourceOffsets[kSourceSnare], -3.0, 1e-12);

  // A value that is not finite never reaches the offsets.
  plugin.SetParameterFromHost(kBassOffset, std::numeric_limits<double>::quiet_NaN(), 0);
  // A NaN from the host leaves the bass offset at its default of 0.
  EXPECT_EQ(plugin.mSourceOffsets[kSourceBass], 0.0);

  // A framework reset leaves offsets and dirty bits alone.
  plugin.mOffsetDirtyMask = 0;
  plugin.GetParam(kKickOffset)->Set(0.0);
  plugin.OnParamChange(kKickOffset, iplug::kReset, 0);
  EXPECT_EQ(plugin.mSourceOffsets[kSourceKick], 12.0);
  EXPECT_EQ(plugin.mOffsetDirtyMask, 0u);
}

TEST_F(PluginParameters, OutputGainIsPinnedAtUnityUntilLearned)
{
  SetPlain(plugin, kOutputGain, 6.0);
  // Before learning, a 6 dB request is pushed back to 0 dB on the parameter, and the gain in force
  // stays at unity.
  EXPECT_EQ(plugin.GetParam(kOutputGain)->Value(), 0.0);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0);
  EXPECT_EQ(plugin.mOutputGain.appliedDB, 0.0);

  plugin.mLearned = true;
  SetPlain(plugin, kOutputGain, 6.0);
  EXPECT_DOUBLE_EQ(plugin.mOutputGain.appliedDB, 6.0);
  // Once learned, 6 dB takes effect at once as 10^(6/20), about 1.99526.
  EXPECT_NEAR(plugin.mOutputGain.linear, 1.9952623149688795, 1e-12);
}

TEST_F(PluginParameters, GroupPresetChangeOffersThePresetOnlyWhenItDiffers)
{
  plugin.mGroupApplied = true;
  plugin.mOutputGain.linear = 2.0;
  // 0 is the preset already in force, so no request is made and the applied group gain, here
  // linear 2.0, stays.
  SetPlain(plugin, kGroupPreset, 0.0);
  EXPECT_TRUE(plugin.mGroupApplied);
  EXPECT_EQ(plugin.mPresetRequest, -1);
  EXPECT_EQ(plugin.mOutputGain.linear, 2.0);

  // A group gain still on its way to the audio is cancelled with the applied one.
  plugin.mOutputGain.request(-7.0);
  // A different preset is recorded and requested. It drops the group's applied state, puts the
  // gain in force back to unity and clears the -7 dB request still pending.
  SetPlain(plugin, kGroupPreset, 3.0);
  EXPECT_EQ(plugin.mGroupPreset, 3);
  EXPECT_EQ(plugin.mPresetRequest, 3);
  EXPECT_FALSE(plugin.mGroupApplied);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0);
  EXPECT_EQ(plugin.mOutputGain.appliedDB, 0.0);
  EXPECT_FALSE(plugin.mOutputGain.pending);
}

TEST_F(PluginParameters, GroupIDAndTrackTypeChangesRaiseTheirFlags)
{
  plugin.mOffsetDirtyMask = 0x5;
  plugin.mGroupApplied = true;
  plugin.mOutputGain.apply(-6.0);
  // A group change clears every dirty offset bit and the applied flag, and starts the new group at
  // unity.
  SetPlain(plugin, kGroupID, 4.0);
  EXPECT_EQ(plugin.mGroupID, 4);
  EXPECT_TRUE(plugin.mGroupChanged);
  EXPECT_EQ(plugin.mOffsetDirtyMask, 0u);
  EXPECT_FALSE(plugin.mGroupApplied);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0) << "a new group starts at unity";
  EXPECT_EQ(plugin.mOutputGain.appliedDB, 0.0);

  plugin.mPendingTrackType = 3;
  // Track type 0 clears the pending type to -1 without raising the change flag, while 2 counts as
  // a change and raises it.
  SetPlain(plugin, kTrackType, 0.0);
  EXPECT_EQ(plugin.mPendingTrackType, -1);
  EXPECT_FALSE(plugin.mTrackTypeChanged);
  SetPlain(plugin, kTrackType, 2.0);
  EXPECT_EQ(plugin.mTrackType, 2);
  EXPECT_TRUE(plugin.mTrackTypeChanged);

  SetPlain(plugin, kLearnThreshold, -30.2);
  // -30.2 snaps to the 0.5 dB step, giving -30.
  EXPECT_EQ(plugin.mLearnThresholdDB, -30.0);
  SetPlain(plugin, kBypass, 1.0);
  EXPECT_TRUE(plugin.GetBypassed());
}

TEST_F(PluginParameters, ReservedParametersSnapBack)
{
  for (int index : {kReserved3, kReserved4, kReserved7, kReserved8})
  {
    // Reserved switches return to 0 whatever value is set.
    SetPlain(plugin, index, 1.0);
    EXPECT_EQ(plugin.GetParam(index)->Value(), 0.0) << index;
  }
  SetPlain(plugin, kReserved5, 30.0);
  // The reserved dB value returns to its 12 dB default rather than keeping 30.
  EXPECT_EQ(plugin.GetParam(kReserved5)->Value(), 12.0);
}

TEST_F(PluginParameters, ClampSourceOffsetsBringsTheRestoredOffsetsIntoForce)
{
  plugin.GetParam(kBassOffset)->Set(-4.0);
  plugin.mOffsetDirtyMask = 0x3;
  plugin.mGroupID = 5;
  // Clears the dirty bits and marks all twelve offsets for pushing, since 0xFFF has twelve set
  // bits. It also records the group they apply to and copies each parameter's value into both the
  // applied and the restored offsets.
  plugin.ClampSourceOffsets();
  EXPECT_EQ(plugin.mOffsetDirtyMask, 0u);
  EXPECT_EQ(plugin.mOffsetPushMask, 0xFFFu);
  EXPECT_EQ(plugin.mAppliedOffsetsGroup, 5);
  EXPECT_TRUE(plugin.mRestoredOffsetsPending);
  EXPECT_EQ(plugin.mAppliedSourceOffsets[kSourceBass], -4.0);
  EXPECT_EQ(plugin.mRestoredSourceOffsets[kSourceBass], -4.0);
  EXPECT_EQ(plugin.mRestoredSourceOffsets[kSourceKick], 0.0);
}

TEST_F(PluginParameters, GroupPresetChosenByTheGroupReachesParameterAndPageOnce)
{
  plugin.mGroupPreset = 4;
  plugin.mGroupPresetChanged = true;
  plugin.ApplyPendingGroupPreset();
  // The second call finds nothing pending, so the page gets a single script.
  plugin.ApplyPendingGroupPreset();
  EXPECT_EQ(plugin.GetParam(kGroupPreset)->Value(), 4.0);
  plugin.OnIdleTimer();
  ASSERT_EQ(plugin.scripts.size(), 1u);
  // Preset 4 on the 0 to 8 range normalises to 4 / 8 = 0.5.
  EXPECT_EQ(plugin.scripts[0], "SPVFD(2, 0.500000)");
}
