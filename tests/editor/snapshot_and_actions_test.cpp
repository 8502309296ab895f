/*
 * Checks the JSON snapshot that lists instance records and the handling of page actions sent to
 * the editor. Free functions are tested directly: the snapshot builder, the leading-integer parser
 * and the track-type action check. The PageActions fixture builds extra instances in chosen
 * groups, marks them learned, and sends tagged messages to the editor's plug-in. The tests then
 * check which instances start a reset, take a track type, change learn flags or save a UI mode. In
 * the tests that loop over cases, state left by one case is seen by the next.
 */
#include "editor/editor_documents.h"
#include "editor/page_actions.h"
#include "editor_fixture.h"
#include "plugin/preferences.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

TEST(InstanceSnapshot, ListsEveryRecordInOrderWithSortedKeys)
{
  InstanceStatus three;
  three.logID = 7;
  three.groupID = 3;
  // A NaN loudness is expected to be written as JSON null, as the prefix check below shows.
  three.analysisLUFS = std::nan("");
  three.trackName = "Kick";
  // Copying keeps trackName and every unset field shared, so the two records differ only in the
  // fields set below.
  InstanceStatus five = three;
  five.logID = 8;
  five.groupID = 5;
  five.ready = true;
  five.analysisLUFS = -23.5;
  // The first argument appears as localID in the document, next to fixed counts of 8 groups and 13
  // track types.
  const std::string text = InstanceSnapshotDocument(8, {three, five}).dump();
  // rfind with position 0 is a prefix test. Keys come out sorted, so analysisLUFS is the first key
  // of the first record and the header keys come before "instances".
  EXPECT_EQ(text.rfind(R"({"canEditInstanceTrackType":true,"instances":[{"analysisLUFS":null,)", 0),
            0u)
      << text;
  EXPECT_TRUE(
      text.ends_with(R"(],"localID":8,"numGroups":8,"trackTypeCount":13,"type":"snapshot"})"));
  const auto document = nlohmann::json::parse(text);
  ASSERT_EQ(document["instances"].size(), 2u);
  EXPECT_EQ(document["instances"][0]["groupID"], 3);
  EXPECT_EQ(document["instances"][1]["groupID"], 5);
  EXPECT_EQ(document["instances"][1]["analysisLUFS"], -23.5);
  // Seventeen keys per record, one for each field set in the next test.
  EXPECT_EQ(document["instances"][0].size(), 17u);
}

TEST(InstanceSnapshot, EachKeyCarriesItsOwnField)
{
  // Every number and text differs from every other; across the two records each pair of
  // flags differs at least once.
  InstanceStatus first;
  first.logID = 7;
  first.groupID = 3;
  first.linked = true;
  first.ready = true;
  first.applied = false;
  first.resetting = false;
  first.sourceHint = 5;
  first.trackType = 9;
  first.preset = 4;
  first.trackName = "Kick In";
  first.learnState = "ready";
  first.captured = 12.5;
  first.playback = 30.25;
  first.targetGain = -3.5;
  first.effectiveGain = -1.25;
  first.analysisLUFS = -23.75;
  first.lastReason = "Captured 12.5 s";
  InstanceStatus second = first;
  second.ready = false;
  second.applied = true;
  // The second record copies the first and flips ready and applied. A key that read the wrong flag
  // would then fail on one of the two records.
  const auto instances = InstanceSnapshotDocument(7, {first, second})["instances"];
  EXPECT_EQ(instances[0], nlohmann::json::parse(R"({
      "logID":7, "groupID":3, "linked":true, "ready":true, "applied":false, "resetting":false,
      "sourceHint":5, "trackType":9, "preset":4, "trackName":"Kick In", "learnState":"ready",
      "captured":12.5, "playback":30.25, "targetGain":-3.5, "effectiveGain":-1.25,
      "analysisLUFS":-23.75, "lastReason":"Captured 12.5 s"})"));
  EXPECT_EQ(instances[1]["ready"], false);
  EXPECT_EQ(instances[1]["applied"], true);
  EXPECT_EQ(instances[1]["linked"], true);
  EXPECT_EQ(instances[1]["resetting"], false);
}

TEST(InstanceSnapshot, EmptyBeforeTheFirstCollection)
{
  // Even with no records, "instances" must be an empty array and not null or missing.
  EXPECT_EQ(InstanceSnapshotDocument(1, {})["instances"], nlohmann::json::array());
}

TEST(PageActionTexts, LeadingIntegersAndTrackTypeActions)
{
  // Expected parse: leading blanks are skipped, one sign is allowed and digits are read up to the
  // first other character. Text with no digits gives 0, and a value outside int gives no value;
  // for example "2147483648" is one past INT_MAX.
  const std::pair<const char*, std::optional<int>> integers[] = {
      {"0", 0},
      {"1", 1},
      {" \t+7x", 7},
      {"-12", -12},
      {"abc", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, value] : integers)
    EXPECT_EQ(LeadingInteger(text), value) << text;

  // With 13 track types an action is valid only for "set-instance-track-type" with instanceID a
  // positive integer within int and trackType an integer from 0 to 12. A float id such as 2.0, id
  // 0, a text trackType or type 13 are all rejected.
  const std::pair<const char*, bool> actions[] = {
      {R"({"action":"set-instance-track-type","instanceID":2,"trackType":12})", true},
      {R"({"action":"set-instance-track-type","instanceID":2147483647,"trackType":0})", true},
      {R"({"action":"set-instance-track-type","instanceID":2,"trackType":13})", false},
      {R"({"action":"set-instance-track-type","instanceID":0,"trackType":3})", false},
      {R"({"action":"set-instance-track-type","instanceID":2.0,"trackType":3})", false},
      {R"({"action":"set-instance-track-type","instanceID":2,"trackType":"3"})", false},
      {R"({"action":"set-instance-track-type","instanceID":2147483648,"trackType":3})", false},
      {R"({"action":"reset-learn","instanceID":2,"trackType":3})", false},
  };
  for (const auto& [text, valid] : actions)
    EXPECT_EQ(ValidateTrackTypeAction(nlohmann::json::parse(text), 13), valid) << text;
}

class PageActions : public EditorTest
{
protected:
  // Setting the parameter alone is not enough; OnParamChange is what moves the instance into the
  // group, so mGroupID matches group.
  std::unique_ptr<BrimelStavemark> MakeOther(int group)
  {
    auto other = MakePlug(iplug::InstanceInfo{});
    other->GetParam(kGroupID)->Set(group);
    other->OnParamChange(kGroupID, iplug::kHost, 0);
    return other;
  }
  // Learned and no longer armed: the state from which these tests expect a learn reset to start.
  static void Learned(BrimelStavemark& instance)
  {
    instance.mLearned = true;
    instance.mLearnArmed = false;
  }
};

// Expected group handling: the number is truncated (3.9 gives 3) and clamped to 1..8 (12 gives 8;
// 0 and -1e300 give 1), and a missing group gives 1. A text group resets nobody, which resetGroup
// 0 expresses because no member is in group 0.
TEST_F(PageActions, ResetLearnClampsTheGroup)
{
  const struct
  {
    const char* action;
    int resetGroup;
  } cases[] = {
      {R"({"action":"reset-learn","group":12})", 8},
      {R"({"action":"reset-learn"})", 1},
      {R"({"action":"reset-learn","group":0})", 1},
      {R"({"action":"reset-learn","group":-1e300})", 1},
      {R"({"action":"reset-learn","group":3.9})", 3},
      {R"({"action":"reset-learn","group":"8"})", 0},
  };
  for (const auto& c : cases)
  {
    // New members for each case, so a reset started by one case cannot count in the next.
    std::vector<std::unique_ptr<BrimelStavemark>> members;
    for (int group : {1, 3, 8})
      members.push_back(MakeOther(group));
    for (auto& member : members)
      Learned(*member);
    // The monitor that would complete an earlier reset is stopped.
    plug().mResetState.overwrite(ResetState::kIdle);
    SendTagged(iplug::kMsgTagPageAction, c.action);
    for (auto& member : members)
      EXPECT_EQ(member->mResetState.isResetting(), member->mGroupID == c.resetGroup)
          << c.action << " group " << member->mGroupID;
  }
}

// Both the page action and the learn message with "1" must reset only the editor's own instance,
// even though two others share its group 1.
TEST_F(PageActions, InstanceResetsLeaveTheRestOfTheGroupAlone)
{
  const struct
  {
    int tag;
    const char* payload;
  } cases[] = {
      {iplug::kMsgTagPageAction, R"({"action":"reset-instance-learn"})"},
      {iplug::kMsgTagLearn, "1"},
  };
  for (const auto& c : cases)
  {
    auto first = MakeOther(1);
    auto second = MakeOther(1);
    for (BrimelStavemark* member : {&plug(), first.get(), second.get()})
      Learned(*member);
    plug().mResetState.overwrite(ResetState::kIdle);
    SendTagged(c.tag, c.payload);
    EXPECT_TRUE(plug().mResetState.isResetting()) << c.payload;
    EXPECT_FALSE(first->mResetState.isResetting()) << c.payload;
    EXPECT_FALSE(second->mResetState.isResetting()) << c.payload;
  }
}

// A track type aimed at another instance is only stored there as pending; the editor asks for a
// snapshot at once. The target applies the value to its kTrackType parameter at its own idle tick
// and then asks for its own snapshot.
TEST_F(PageActions, TrackTypeForAnotherInstanceLandsAtItsNextTick)
{
  auto other = MakeOther(1);
  const auto serial = other->mLogID.load();
  SendTagged(iplug::kMsgTagPageAction, R"({"action":"set-instance-track-type","instanceID":)" +
                                           std::to_string(serial) + R"(,"trackType":12})");
  EXPECT_TRUE(plug().mSnapshotRequested);
  EXPECT_EQ(other->mPendingTrackType, 12);
  other->OnIdleTimer(0);
  EXPECT_EQ(other->GetParam(kTrackType)->Int(), 12);
  EXPECT_TRUE(other->mSnapshotRequested);

  // Cleared so the check after the invalid action (instanceID 0) shows that such an action also
  // asks for a snapshot.
  plug().mSnapshotRequested = false;
  SendTagged(iplug::kMsgTagPageAction,
             R"({"action":"set-instance-track-type","instanceID":0,"trackType":3})");
  EXPECT_TRUE(plug().mSnapshotRequested);
}

// Each case runs on the same plug-in in order. stop-learn disarms and marks the stop as the
// user's, and start-learn arms and clears that mark. Learn "0" and "7" disarm, and malformed or
// empty actions leave both flags false.
TEST_F(PageActions, LearnSwitchesAndSnapshotRequests)
{
  const struct
  {
    int tag;
    const char* payload;
    bool armed;
    bool stopped;
  } cases[] = {
      {iplug::kMsgTagPageAction, R"({"action":"stop-learn"})", false, true},
      {iplug::kMsgTagPageAction, R"({"action":"start-learn"})", true, false},
      {iplug::kMsgTagLearn, "0", false, false},
      {iplug::kMsgTagLearn, "7", false, false},
      {iplug::kMsgTagPageAction, "{not json", false, false},
      {iplug::kMsgTagPageAction, "", false, false},
  };
  for (const auto& c : cases)
  {
    SendTagged(c.tag, c.payload);
    EXPECT_EQ(plug().mLearnArmed, c.armed) << c.payload;
    EXPECT_EQ(plug().mLearnStoppedByUser, c.stopped) << c.payload;
  }
  Learned(plug());
  // Once learned, learn "1" starts a reset and also asks for a snapshot.
  SendTagged(iplug::kMsgTagLearn, "1");
  EXPECT_TRUE(plug().mResetState.isResetting());
  EXPECT_TRUE(plug().mSnapshotRequested);
}

// The cases run in order and the expected mode depends on the one before. The text of "dark" is
// read as a leading integer ("x" and a missing key give 0), while a non-text value, a value beyond
// int or unparsable JSON leave the previous mode.
TEST_F(PageActions, UiModeIsSavedAsTheTextSays)
{
  const struct
  {
    const char* payload;
    int mode;
  } cases[] = {
      {R"({"dark":"2"})", 2},
      {R"({"dark":2})", 2}, // not text: unchanged
      {R"({"dark":"x"})", 0},
      {R"({"dark":"1"})", 1},
      {R"({"dark":"99999999999"})", 1}, // beyond int: unchanged
      {"not json", 1},
      {R"({})", 0},
  };
  for (const auto& c : cases)
  {
    SendTagged(iplug::kMsgTagTheme, c.payload);
    EXPECT_EQ(plug().mDark, c.mode) << c.payload;
    // The saved preference in the scratch home folder must match the mode in memory after every
    // case, including unchanged ones.
    EXPECT_EQ(ReadPreferences(home.folder()), c.mode) << c.payload;
  }
}
