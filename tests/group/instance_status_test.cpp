/*
 * Checks the text helpers and status records the registry builds from an instance's learn and
 * capture fields, by setting those fields directly and comparing the results. LearnStateText and
 * LastReasonText run through case tables on one instance, InstanceLabel runs on a named and an
 * unnamed instance, and collectStatuses runs on two registered instances before and after a
 * monitor tick. Instances join the fixture's shared registry in the order they are made, which the
 * status records keep.
 */
#include "registry_fixture.h"

#include <cmath>

using InstanceStatusTest = RegistryTest;

TEST_F(InstanceStatusTest, LearnStateText)
{
  // One row per learn-state input; resetState is the handshake state as its integer, where 1 and 5
  // read as resetting and 2, a running learn section, does not.
  struct Case
  {
    const char* expected;
    int resetState;
    bool stoppedByUser;
    bool armed;
    bool learned;
    int reason;
    double captured;
  };
  // Every row sets all six fields, so no row depends on the one before it.
  const Case cases[] = {
    {"resetting", 1, false, true, false, 0, 0.0},
    {"resetting", 5, false, false, true, 0, 0.0},
    {"stopped", 2, true, true, false, 0, 0.0},
    {"analyzing", 0, false, true, false, 4, 2.0},
    {"learn failed", 0, false, true, false, 5, 2.0},
    {"waiting audio", 0, false, true, false, 0, 0.49},
    {"learning", 0, false, true, false, 1, 0.5},
    {"stopped", 0, false, false, false, 0, 0.0},
    {"ready", 2, false, false, true, 4, 3.0},
    {"ready", 0, false, true, true, 0, 0.0},
  };
  auto instance = MakeInstance();
  for (const Case& c : cases)
  {
    instance->mResetState.overwrite(static_cast<ResetState>(c.resetState));
    instance->mLearnStoppedByUser = c.stoppedByUser;
    instance->mLearnArmed = c.armed;
    instance->mLearned = c.learned;
    instance->mCaptureReason = c.reason;
    instance->mCapturedSeconds = c.captured;
    EXPECT_STREQ(LearnStateText(*instance), c.expected) << "state " << c.resetState << " reason " << c.reason;
  }
  // Leaves the handshake idle rather than in the last row's state before the instance goes away.
  instance->mResetState.overwrite(ResetState::kIdle);
}

TEST_F(InstanceStatusTest, LastReasonText)
{
  struct Case
  {
    const char* expected;
    int reason;
    int failure;
    bool queued;
    bool playing;
    double peakDB;
  };
  // Reason 4 gives the queued text only while a capture is queued, and reason 5 picks its text by
  // failure code, 9 falling to the generic one; with reason 0 the text follows transport and peak,
  // -60 dB counting as below the default Learn Threshold and -50 dB as above it.
  const Case cases[] = {
    {"stability", 1, 0, false, false, -100.0},
    {"buffer-full", 2, 0, false, false, -100.0},
    {"playback-fallback", 3, 0, false, false, -100.0},
    {"Capture complete; queued for offline analysis.", 4, 0, true, false, -100.0},
    {"transport-stop", 4, 0, false, false, -100.0},
    {"Capture queue overflow during Play. Reset Learn to retry.", 5, 2, false, false, -100.0},
    {"No valid analysis reference. Reset Learn to retry.", 5, 5, false, false, -100.0},
    {"Capture/analysis failed. Reset Learn to retry.", 5, 9, false, false, -100.0},
    {"Waiting for audio above Learn Threshold; analysis starts on Stop.", 0, 0, false, true, -60.0},
    {"Capturing the whole track. Stop transport to analyze.", 0, 0, false, true, -50.0},
    {"Play the track, then stop transport to analyze.", 0, 0, false, false, -10.0},
  };
  auto instance = MakeInstance();
  for (const Case& c : cases)
  {
    instance->mCaptureReason = c.reason;
    instance->mCaptureFailure = c.failure;
    instance->mCaptureQueued = c.queued;
    instance->mTransportRunning = c.playing;
    instance->mCapturePeakDB = c.peakDB;
    EXPECT_STREQ(LastReasonText(*instance), c.expected);
  }
}

TEST_F(InstanceStatusTest, InstanceLabelNamesTheTrackOrSaysItIsUnavailable)
{
  auto named = MakeInstance(1, "Lead Vox");
  auto unnamed = MakeInstance();
  // The label quotes the track name when there is one and carries the log ID either way.
  EXPECT_EQ(InstanceLabel(*named), "\"Lead Vox\" (instance #" + std::to_string(named->mLogID) + ")");
  EXPECT_EQ(InstanceLabel(*unnamed), "instance #" + std::to_string(unnamed->mLogID) + " (track name unavailable)");
}

TEST_F(InstanceStatusTest, StatusRecordsOfEveryInstanceInRegistrationOrder)
{
  // Made first, so its record comes first.
  auto learning = MakeInstance(3, "Keys");
  auto learned = MakeInstance(4);
  // Auto with no name hint, which the first record shows as sourceHint -1.
  SetParam(*learning, kTrackType, kTrackAuto);
  Learn(*learned, kSourceSnare, -18.0, 1.5);
  learned->mLearnResult.inputNormalizationDB = 2.0;
  SetParam(*learned, kTrackType, kTrackGuitar);
  learned->mTrackTypeChanged = false;
  learning->mPlaybackSeconds = 4.0;
  learning->mCapturedSeconds = 1.0;
  learning->mCurrentGainDB = -0.5;
  learning->mTransportRunning = true;
  learning->mCapturePeakDB = -20.0;
  // The tick applies the group, so the learned instance reports applied while its gain is still
  // pending.
  Tick();

  std::vector<InstanceStatus> statuses;
  GetGroupRegistry().collectStatuses(statuses, learning.get());
  // Exactly the two instances made here are registered.
  ASSERT_EQ(statuses.size(), 2u);

  const InstanceStatus& first = statuses[0];
  EXPECT_EQ(first.logID, learning->mLogID);
  EXPECT_EQ(first.groupID, 3);
  EXPECT_TRUE(first.linked);
  EXPECT_FALSE(first.ready);
  EXPECT_FALSE(first.applied);
  EXPECT_FALSE(first.resetting);
  EXPECT_EQ(first.sourceHint, -1) << "Auto with no hint from the track name";
  EXPECT_EQ(first.trackName, "Keys");
  EXPECT_EQ(first.learnState, "learning");
  EXPECT_EQ(first.playback, 4.0);
  EXPECT_EQ(first.captured, 1.0);
  EXPECT_EQ(first.effectiveGain, -0.5) << "no gain pending: the gain the audio thread reached";
  EXPECT_TRUE(std::isnan(first.analysisLUFS));
  EXPECT_EQ(first.lastReason, "Capturing the whole track. Stop transport to analyze.");

  const InstanceStatus& second = statuses[1];
  EXPECT_TRUE(second.ready);
  EXPECT_TRUE(second.applied);
  EXPECT_EQ(second.sourceHint, kSourceSnare) << "learned: the result's source";
  EXPECT_EQ(second.trackType, kTrackGuitar);
  EXPECT_EQ(second.learnState, "ready");
  EXPECT_EQ(second.analysisLUFS, -20.0);
  EXPECT_EQ(second.targetGain, 1.5);
  EXPECT_EQ(second.effectiveGain, 1.5) << "a pending gain shows where it is going";

  // Armed for a new learn, the older result no longer counts.
  learned->mLearnArmed = true;
  statuses.clear();
  GetGroupRegistry().collectStatuses(statuses, nullptr);
  // NaN marks that there is no analysis level, and the hint falls back to the Guitar Track Type's
  // class.
  EXPECT_TRUE(std::isnan(statuses[1].analysisLUFS));
  EXPECT_EQ(statuses[1].sourceHint, kSourceGuitar);

  // Unlearned: the track name's guess while Auto, else the Track Type's class.
  learning->mSourceHint = kSourceBass;
  statuses.clear();
  GetGroupRegistry().collectStatuses(statuses, nullptr);
  EXPECT_EQ(statuses[0].sourceHint, kSourceBass);
  SetParam(*learning, kTrackType, kTrackClaps);
  statuses.clear();
  GetGroupRegistry().collectStatuses(statuses, nullptr);
  EXPECT_EQ(statuses[0].sourceHint, kSourceClaps);
}
