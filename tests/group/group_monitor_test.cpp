/*
 * Exercises the group monitor one tick at a time through the RegistryTest fixture. Instances are
 * made in numbered groups, Learn hands an instance a finished result, SetParam edits its
 * parameters, and each Tick runs one pass and returns the lines it printed. The tests pin when a
 * group applies: only once every member has learned and the snapshot is valid. They pin how preset
 * choices, source changes and group moves return gains to unity and recalculate, how per-source
 * offsets spread through a group and ride on top of matched gains, and the Learn and Pending
 * reports.
 */
#include "registry_fixture.h"

#include <cmath>
#include <thread>

using GroupMonitorTest = RegistryTest;

// Log serials come from a counter that only grows: destroying the second instance does not free
// its number for the third.
TEST_F(GroupMonitorTest, SerialsCountUpAndAreNeverReused)
{
  auto first = MakeInstance();
  auto second = MakeInstance();
  EXPECT_EQ(second->mLogID, first->mLogID + 1);
  const std::uint64_t last = second->mLogID;
  second.reset();
  auto third = MakeInstance();
  EXPECT_EQ(third->mLogID, last + 1);
}

TEST_F(GroupMonitorTest, GroupAppliesWhenItsLastMemberIsReady)
{
  auto snare = MakeInstance(1, "Snare");
  auto kick = MakeInstance(1, "Kick");
  // With only the snare learned, the group reports 1/2 and applies nothing.
  Learn(*snare, kSourceSnare, -20.0, 0.0);

  std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 1 readiness: 1/2 instances\n")) << out;
  EXPECT_FALSE(Contains(out, "Auto-apply")) << out;
  EXPECT_FALSE(snare->mGroupApplied);

  // The kick at -16 against the snare's -20, with no placement under the reference, gets a -4
  // correction. Its base of 0 makes the final gain -4.
  Learn(*kick, kSourceKick, -16.0, 0.0);
  out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 1 readiness: 2/2 instances (all learned; auto-applying)\n")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Auto-apply group=1 preset=Balanced (style offsets applied once)\n")) << out;
  const std::string reference = "\"Snare\" (instance #" + std::to_string(snare->mLogID) + ")";
  EXPECT_TRUE(Contains(out, "[Stavemark] Auto-apply group=1: 2 instances, reference=" + reference
                              + ", source=snare, band=2, post-base peak=-20.00 LUFS\n"))
    << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] group=1 source=kick manual offset=+0.00 dB post-match=-4.00 dB final=-4.00 dB\n"))
    << out;
  EXPECT_TRUE(Contains(out, "[BrimelStavemark] group 1 track=" + reference
                              + " source=snare band=2 input=-20.00 LUFS base=+0.00 dB style=+0.0 dB correction=+0.00 dB "
                                "(max 12.0) applied=+0.00 dB predicted=-20.00 target=-20.00 gap=+0.00 LU <-- reference\n"))
    << out;
  EXPECT_TRUE(snare->mGroupApplied);
  EXPECT_TRUE(kick->mGroupApplied);
  // appliedDB already holds the target, and pending marks that target as still to be glided in by
  // block processing.
  EXPECT_EQ(kick->mOutputGain.appliedDB, -4.0);
  EXPECT_EQ(kick->mOutputGain.pendingDB, -4.0);
  EXPECT_TRUE(kick->mOutputGain.pending);
  EXPECT_EQ(kick->mGroupMatchedGainDB, -4.0);

  // Nothing changed: no line and no new application.
  out = Tick();
  // A tick with nothing changed prints neither line and applies nothing again.
  EXPECT_FALSE(Contains(out, "readiness")) << out;
  EXPECT_FALSE(Contains(out, "Auto-apply")) << out;
}

TEST_F(GroupMonitorTest, MemberThatCannotBePooledLeavesEveryGainAlone)
{
  auto snare = MakeInstance();
  auto bass = MakeInstance();
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  // A base gain of 61 dB is over the 60 dB a member may carry, so the snapshot is invalid. The
  // learned snare gets neither the applied flag nor a pending gain.
  Learn(*bass, kSourceBass, -80.0, 61.0);
  const std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] auto-apply group=1: invalid snapshot; no gain changed\n")) << out;
  EXPECT_FALSE(Contains(out, "Auto-apply")) << out;
  EXPECT_FALSE(snare->mGroupApplied);
  EXPECT_FALSE(snare->mOutputGain.pending);
}

TEST_F(GroupMonitorTest, GroupChangeRecalculatesWithoutRepeatingTheReadinessLine)
{
  auto a = MakeInstance(2);
  auto b = MakeInstance(3);
  Learn(*a, kSourceSnare, -20.0, 0.0);
  Learn(*b, kSourceKick, -22.0, 0.0);
  Tick();
  // Both moves happen before the next tick, so group 2 never gets an application of its own.
  SetParam(*b, kGroupID, 2);
  SetParam(*b, kGroupID, 3);  // back where it was: the counts of the next tick do not change
  const std::string out = Tick();
  EXPECT_FALSE(Contains(out, "readiness")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Auto-apply group=3 preset=Balanced")) << out;
  EXPECT_FALSE(Contains(out, "Auto-apply group=2")) << out;
}

TEST_F(GroupMonitorTest, ChosenPresetSpreadsToEveryMemberAndReapplies)
{
  auto guitar = MakeInstance();
  auto snare = MakeInstance();
  // The guitar at -23 sits exactly 3 dB under the snare's -20, so Balanced gives it 0.
  Learn(*guitar, kSourceGuitar, -23.0, 0.0);
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  Tick();
  ASSERT_TRUE(guitar->mGroupApplied);
  EXPECT_EQ(guitar->mOutputGain.appliedDB, 0.0);

  // A preset set on one member reaches the guitar too, with its changed flag raised. Guitar Heavy
  // adds +3 to the guitar, while the snare, as reference, stays at 0.
  SetParam(*snare, kGroupPreset, kPresetGuitarHeavy);
  const std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 1 preset=Guitar Heavy; gains reset to unity, recalculating automatically\n"))
    << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Auto-apply group=1 preset=Guitar Heavy")) << out;
  EXPECT_FALSE(Contains(out, "readiness")) << out;
  EXPECT_EQ(guitar->mGroupPreset, kPresetGuitarHeavy);
  EXPECT_TRUE(guitar->mGroupPresetChanged);
  EXPECT_TRUE(guitar->mGroupApplied);
  EXPECT_EQ(guitar->mOutputGain.appliedDB, 3.0);
  EXPECT_EQ(snare->mOutputGain.appliedDB, 0.0);
}

TEST_F(GroupMonitorTest, JoiningMemberAdoptsTheGroupsPreset)
{
  auto first = MakeInstance(4);
  SetParam(*first, kGroupPreset, kPresetRhythmFocus);
  Tick();
  auto joining = MakeInstance(4);
  const std::string out = Tick();
  EXPECT_EQ(joining->mGroupPreset, kPresetRhythmFocus);
  EXPECT_TRUE(joining->mGroupPresetChanged);
  // Adopting the existing preset is not a preset change, so no "preset=" line appears.
  EXPECT_FALSE(Contains(out, "preset=")) << out;
}

TEST_F(GroupMonitorTest, OffsetEditReachesEveryMemberAndRaisesAppliedGains)
{
  auto guitar = MakeInstance();
  auto snare = MakeInstance();
  auto other = MakeInstance();
  // The snare at -20 leads. The guitar at -25 is 2 dB short of its -23 target and gets +2, while
  // "other" at -23 is already on target and gets 0.
  Learn(*guitar, kSourceGuitar, -25.0, 0.0);
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  Learn(*other, kSourceOther, -23.0, 0.0);
  Tick();
  ASSERT_TRUE(guitar->mGroupApplied);
  EXPECT_EQ(guitar->mOutputGain.appliedDB, 2.0);
  // Clearing the push masks lets the next check attribute any set bit to the edit alone.
  for (auto* instance : {guitar.get(), snare.get(), other.get()})
    instance->mOffsetPushMask = 0;

  // The edit is made on the "other" track, yet every member receives it.
  SetParam(*other, OffsetParam(kSourceGuitar), 6.0);
  Tick();
  for (auto* instance : {guitar.get(), snare.get(), other.get()})
  {
    EXPECT_EQ(instance->mAppliedSourceOffsets[kSourceGuitar], 6.0);
    EXPECT_NE(instance->mOffsetPushMask & (1u << kSourceGuitar), 0u);
  }
  // The applied gain is the matched 2 plus the 6 dB offset, while the matched gain stays 2. The
  // snare has no offset and stays at 0.
  EXPECT_EQ(guitar->mOutputGain.appliedDB, 8.0);
  EXPECT_EQ(guitar->mGroupMatchedGainDB, 2.0);
  EXPECT_EQ(snare->mOutputGain.appliedDB, 0.0);

  // The next application keeps the offset on top of the group gain.
  SetParam(*snare, kGroupPreset, kPresetGuitarHeavy);
  // Under Guitar Heavy the matched gain becomes 2 + 3 = 5, and the offset is added again for 11.
  const std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group=1 source=guitar manual offset=+6.00 dB post-match=+5.00 dB final=+11.00 dB\n"))
    << out;
  EXPECT_EQ(guitar->mOutputGain.appliedDB, 11.0);
  EXPECT_EQ(guitar->mGroupMatchedGainDB, 5.0) << "the group gain is kept without the offset";
}

TEST_F(GroupMonitorTest, OffsetEditsMoveOnlyAppliedGainsAndOutrankLaterRestores)
{
  auto snare = MakeInstance(5);
  auto kick = MakeInstance(5);
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  Tick();  // the snare seeds the group's offsets; the unlearned kick keeps the group from applying
  ASSERT_FALSE(snare->mGroupApplied);

  // An edit from the unlearned kick still reaches the snare's offsets. With no group gain applied,
  // the snare's output gain does not move.
  SetParam(*kick, OffsetParam(kSourceSnare), 4.0);
  Tick();
  EXPECT_EQ(snare->mAppliedSourceOffsets[kSourceSnare], 4.0);
  EXPECT_FALSE(snare->mOutputGain.pending) << "a member without an applied group gain keeps its gain";
  EXPECT_EQ(snare->mOutputGain.appliedDB, 0.0);

  // The seeding member's state is restored with other offsets after the edit: the edit stays.
  snare->mRestoredSourceOffsets[kSourceSnare] = -7.0;
  // The snare owns the group's offsets, but this restore arrives after an edit. Both members keep
  // the edited 4, matching the owner-after-edit row of the offsets test.
  snare->mRestoredOffsetsPending = true;
  Tick();
  EXPECT_EQ(snare->mAppliedSourceOffsets[kSourceSnare], 4.0);
  EXPECT_EQ(kick->mAppliedSourceOffsets[kSourceSnare], 4.0);
}

TEST_F(GroupMonitorTest, SourceChangeReturnsTheGroupToUnityAndRecalculates)
{
  auto snare = MakeInstance(2);
  auto bass = MakeInstance(2);
  auto keys = MakeInstance(2);
  // The snare at -20 leads. The bass at -26+1 = -25 gets +5 for a final 6, and the keyboards at
  // -30, aimed at -23, get +7.
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  Learn(*bass, kSourceBass, -26.0, 1.0);
  Learn(*keys, kSourceKeyboards, -30.0, 0.0);
  Tick();
  ASSERT_EQ(bass->mOutputGain.appliedDB, 6.0);
  ASSERT_EQ(keys->mOutputGain.appliedDB, 7.0);

  // The bass turns out to be a keyboard: placed 3 dB under the snare now.
  bass->mLearnResult.source = kSourceKeyboards;
  // As a keyboard the bass is aimed at -23, so -25 takes +2 and the final gain is 1+2 = 3.
  bass->mSourceChanged = true;
  std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 2: track source changed (name/manual); recalculating automatically\n"))
    << out;
  EXPECT_EQ(bass->mOutputGain.appliedDB, 3.0);
  EXPECT_TRUE(bass->mGroupApplied);

  // A source change while a member learns again: everyone returns to unity and waits.
  keys->mLearnArmed = true;
  snare->mSourceChanged = true;
  out = Tick();
  EXPECT_FALSE(Contains(out, "Auto-apply")) << out;
  for (auto* member : {snare.get(), bass.get(), keys.get()})
  {
    EXPECT_FALSE(member->mGroupApplied);
    EXPECT_EQ(member->mOutputGain.appliedDB, 0.0);
    EXPECT_TRUE(member->mOutputGain.pending);
    EXPECT_EQ(member->mOutputGain.pendingDB, 0.0);
  }
}

TEST_F(GroupMonitorTest, PresetRequestsAreLimitedAndAnAppliedJoinerResetsTheGroup)
{
  auto resident = MakeInstance(3);
  Learn(*resident, kSourceSnare, -20.0, 2.0);
  Tick();
  ASSERT_TRUE(resident->mGroupApplied);
  // Alone, the resident is its own reference and keeps its base 2.
  ASSERT_EQ(resident->mOutputGain.appliedDB, 2.0);

  // A member arrives with a gain applied under another preset.
  auto joiner = MakeInstance(6);
  Tick();
  // These fields are written directly, not through SetParam, so the joiner lands in group 3
  // already applied under Guitar Heavy. The group's Balanced preset wins, and the whole group
  // drops to unity.
  joiner->mGroupPreset = kPresetGuitarHeavy;
  joiner->mGroupApplied = true;
  joiner->mGroupID = 3;
  std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 3 preset=Balanced; gains reset to unity, recalculating automatically\n"))
    << out;
  EXPECT_EQ(joiner->mGroupPreset, kPresetBalanced);
  EXPECT_FALSE(resident->mGroupApplied);
  EXPECT_EQ(resident->mOutputGain.appliedDB, 0.0);

  // A request past the last preset is limited to Low-End Focus, the last preset, and it spreads to
  // the joiner too.
  resident->mPresetRequest = 12;
  out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 3 preset=Low-End Focus;")) << out;
  EXPECT_EQ(resident->mGroupPreset, kPresetLowEndFocus);
  EXPECT_EQ(joiner->mGroupPreset, kPresetLowEndFocus);
}

TEST_F(GroupMonitorTest, MemberMovingIntoAnEmptyGroupSeedsItWithZeroOffsets)
{
  auto mover = MakeInstance(5);
  SetParam(*mover, OffsetParam(kSourceKick), 4.0);
  Tick();
  ASSERT_EQ(mover->mAppliedSourceOffsets[kSourceKick], 4.0);
  auto resident = MakeInstance(7);
  SetParam(*resident, OffsetParam(kSourceKick), -3.0);
  Tick();

  // Group 6 has no members, so the mover seeds it with zero offsets rather than carrying its +4.
  // Moving on into group 7 then adopts that group's -3.
  SetParam(*mover, kGroupID, 6);
  Tick();
  EXPECT_EQ(mover->mAppliedSourceOffsets[kSourceKick], 0.0);
  SetParam(*mover, kGroupID, 7);
  Tick();
  EXPECT_EQ(mover->mAppliedSourceOffsets[kSourceKick], -3.0);
}

TEST_F(GroupMonitorTest, LastMemberDestroyedClearsTheGroup)
{
  auto member = MakeInstance(8);
  SetParam(*member, kGroupPreset, kPresetLowEndFocus);
  SetParam(*member, OffsetParam(kSourceBass), 5.0);
  std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 8 readiness: 0/1 instances\n")) << out;
  member.reset();
  // The emptied group is still reported once, as 0/0.
  out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group 8 readiness: 0/0 instances\n")) << out;

  auto newcomer = MakeInstance(8);
  Tick();
  // The newcomer gets the default preset and zero offsets, not the departed member's Low-End Focus
  // and +5.
  EXPECT_EQ(newcomer->mGroupPreset, kPresetBalanced);
  EXPECT_FALSE(newcomer->mGroupPresetChanged);
  EXPECT_EQ(newcomer->mAppliedSourceOffsets[kSourceBass], 0.0);

  // A quick project reload: the old member goes and a new one comes between two ticks.
  SetParam(*newcomer, kGroupPreset, kPresetLowEndFocus);
  SetParam(*newcomer, OffsetParam(kSourceBass), 5.0);
  Tick();
  // The old member goes and the new one arrives between two ticks, and the group's state is still
  // cleared.
  newcomer.reset();
  auto reloaded = MakeInstance(8);
  Tick();
  EXPECT_EQ(reloaded->mGroupPreset, kPresetBalanced) << "the old preset went with its last member";
  EXPECT_EQ(reloaded->mAppliedSourceOffsets[kSourceBass], 0.0);
}

TEST_F(GroupMonitorTest, LearnLineAndPendingReport)
{
  auto instance = MakeInstance(1, "Vox");
  auto learned = MakeInstance();
  Learn(*learned, kSourceKick, -20.0, 0.0);
  instance->mPlaybackSeconds = 12.5;
  instance->mCapturedSeconds = 3.25;
  instance->mCapturePeakDB = -18.0;
  instance->mCandidateBandIndex = 3;
  instance->mCandidateBandLUFS = -31.5;
  instance->mProcessCallCount = 40;
  instance->mStatusChanged = true;
  const std::string label = "\"Vox\" (instance #" + std::to_string(instance->mLogID) + ")";

  // Tick is given clock times in seconds, and they space the Pending report 5 s apart.
  std::string out = Tick(3600.0);
  EXPECT_TRUE(Contains(out, "[Stavemark] Learn " + label
                              + ": playback=12.50 s captured=3.250 s last gate=-18.0 dBFS peak; capturing whole track; "
                                "awaiting Stop; LEARNING; band=3 flat=-31.50 LUFS\n"))
    << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Pending Learn: 1/2 instances not finished (every 5 wall-clock seconds)\n")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Pending track=" + label
                              + " group=1 linked=yes playback=12.50 s captured=3.250 s last_gate=-18.0 dBFS peak "
                                "transport(last)=not-playing callbacks_since_report=40 native=0 candidate_band=3 "
                                "flat=-31.50 LUFS completion=none state=capturing whole track; waiting for transport Stop\n"))
    << out;

  // By the next report 55 - 40 = 15 callbacks have run. 3604 is under 5 s after 3600, so no report
  // comes until 3605.
  instance->mProcessCallCount = 55;
  EXPECT_FALSE(Contains(Tick(3604.0), "Pending")) << "the next report is 5 s later";
  out = Tick(3605.0);
  EXPECT_TRUE(Contains(out, "callbacks_since_report=15 ")) << out;

  // Once every instance has learned, the summary reads 0/2 and no per-track Pending line follows.
  Learn(*instance, kSourceLeadVocal, -20.0, 0.0);
  out = Tick(3610.0);
  EXPECT_TRUE(Contains(out, "[Stavemark] Pending Learn: 0/2 instances not finished")) << out;
  EXPECT_FALSE(Contains(out, "Pending track")) << out;
}

TEST_F(GroupMonitorTest, GainRequestLeavesASettledGainOfTheSameValueAlone)
{
  auto instance = MakeInstance();
  instance->mOutputGain.appliedDB = 3.0;
  instance->mGainSettled = true;
  // A request equal to a settled applied gain changes nothing, so no glide restarts.
  RequestGain(*instance, 3.0);
  EXPECT_FALSE(instance->mOutputGain.pending);
  EXPECT_TRUE(instance->mGainSettled);

  // A different value sets the applied and pending values at once and clears the settled flag.
  RequestGain(*instance, -2.5);
  EXPECT_TRUE(instance->mOutputGain.pending);
  EXPECT_FALSE(instance->mGainSettled);
  EXPECT_EQ(instance->mOutputGain.pendingDB, -2.5);
  EXPECT_EQ(instance->mOutputGain.appliedDB, -2.5);
}

TEST_F(GroupMonitorTest, SourceOutsideTheClassesTakesNoOffset)
{
  auto snare = MakeInstance();
  auto unknown = MakeInstance();
  SetParam(*snare, OffsetParam(kSourceCymbals), 5.0);
  Learn(*snare, kSourceSnare, -20.0, 0.0);
  // kNumSources is past the source range. The log calls it "other", it takes no offset (not even
  // the cymbals' +5), and it sits 0 dB under the reference, so -26+1 = -25 is raised 5 dB for a
  // final 6.
  Learn(*unknown, kNumSources, -26.0, 1.0);
  const std::string out = Tick();
  EXPECT_TRUE(Contains(out, "[Stavemark] group=1 source=other manual offset=+0.00 dB post-match=+6.00 dB final=+6.00 dB\n"))
    << out;
  EXPECT_EQ(unknown->mOutputGain.appliedDB, 6.0);
}
