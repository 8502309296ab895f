/*
 * Drives one VST 3 instance from the editor fixture through opening, JSREADY, page actions and
 * idle ticks, then reads back the scripts the recording web view received. Snapshot scripts are
 * recognized by decoding their base64 payload. TickAt runs one idle tick on a millisecond test
 * clock and returns only the scripts that tick added. The tests cover the opening sequence and the
 * learn notice, the 250 ms snapshot cadence, and how group presets and offsets reach the
 * parameters and the page. They also cover the preset folder scan, the editor info document,
 * pending track types and offset pushes.
 */
#include "editor/editor_documents.h"
#include "editor_fixture.h"
#include "host/hosting/track_context.h"
#include "platform/base64.h"
#include "platform/webview/page_scripts.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>

namespace
{

// Scales the test's milliseconds to the units OnIdleTimer takes, a million per millisecond, so
// TickAt(1000) passes 1'000'000'000.
constexpr std::int64_t kMs = 1'000'000;

// Takes the text between the script's first and last double quote as base64, decodes it, and keeps
// the bytes only up to the first NUL, so anything from a NUL on is left out of the comparison.
std::string DecodedPayload(const std::string& script)
{
  const auto start = script.find('"') + 1;
  const auto bytes = iplug::Base64DecodeToBuffer(script.substr(start, script.rfind('"') - start));
  return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
}

// The opening's metadata is also a SAMFD(-1, ...) script, so the prefix alone would count it; the
// decoded type field tells a snapshot apart.
bool IsSnapshot(const std::string& script)
{
  return script.rfind("SAMFD(-1, ", 0) == 0 &&
         DecodedPayload(script).find("\"type\":\"snapshot\"") != std::string::npos;
}

} // namespace

class EditorRefresh : public EditorTest
{
protected:
  // One idle tick at t milliseconds on the test's clock; returns the scripts it sent.
  std::vector<std::string> TickAt(std::int64_t t)
  {
    // Remembering the size before the tick lets the return hold only the scripts this tick
    // appended.
    const std::size_t before = webView.scripts.size();
    plug().OnIdleTimer(t * kMs);
    return {webView.scripts.begin() + static_cast<std::ptrdiff_t>(before), webView.scripts.end()};
  }
  static int Snapshots(const std::vector<std::string>& scripts)
  {
    return static_cast<int>(std::count_if(scripts.begin(), scripts.end(), IsSnapshot));
  }
  static int Notices(const std::vector<std::string>& scripts)
  {
    // Counts exact matches of the whole notice script, so a notice with any other payload or first
    // argument is not counted.
    return static_cast<int>(std::count(scripts.begin(), scripts.end(), "SAMFD(-900, 5, \"e30=\")"));
  }
};

TEST_F(EditorRefresh, OpeningALearnedInstanceSendsEverythingThenTheNoticeOnce)
{
  plug().mLearned = true;
  Open();
  Ready();
  std::vector<std::string> sequence;
  // Reduces each script to its function name plus, for SAMFD, its first argument: "SAMFD(-1, ..."
  // becomes "SAMFD(-1", and "SPVFD(12, 0.5)" becomes "SPVFD".
  for (const std::string& script : webView.scripts)
    sequence.push_back(
        script.substr(0, script.find('(')) +
        (script.rfind("SAMFD(", 0) == 0 ? script.substr(5, script.find(',') - 5) : ""));
  std::vector<std::string> expected{"SAMFD(-1"};
  expected.insert(expected.end(), kNumParams, "SPVFD");
  // One SPVFD per parameter is followed by the info document (-2), the preset list (200) and a
  // snapshot (-1), as the later tests decode them.
  expected.insert(expected.end(), {"SAMFD(-2", "SAMFD(200", "SAMFD(-1"});
  EXPECT_EQ(sequence, expected);

  const auto first = TickAt(1000);
  EXPECT_EQ(Snapshots(first), 1); // the request of the opening
  EXPECT_EQ(Notices(first), 1);
  // The notice goes out once per learned result, so the next tick stays silent.
  EXPECT_EQ(Notices(TickAt(1050)), 0);

  Close();
  Open();
  Ready("doc-2");
  // A new document gets the notice again, although the learned result has not changed.
  EXPECT_EQ(Notices(TickAt(1100)), 1);
  plug().mLearned = false;
  // A tick with the result cleared makes the next learned state a new result.
  TickAt(1150);
  plug().mLearned = true;
  EXPECT_EQ(Notices(TickAt(1200)), 1); // a new result gets its notice
}

TEST_F(EditorRefresh, SnapshotsEvery250MsOrAtTheTickAfterARequest)
{
  Open();
  Ready();
  std::vector<std::int64_t> times;
  // Ticks every 50 ms from 10 s on. The first tick snapshots at once, and later ticks snapshot
  // only after 250 ms have passed, so snapshots fall at 0, 250, 500, 750 and 1000.
  for (std::int64_t t = 0; t <= 1000; t += 50)
    if (Snapshots(TickAt(10'000 + t)) > 0)
      times.push_back(t);
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 250, 500, 750, 1000}));
  SendTagged(iplug::kMsgTagPageAction, R"({"action":"request-snapshot"})");
  // A request makes the very next tick snapshot, here only 50 ms after the one at 1000.
  EXPECT_EQ(Snapshots(TickAt(11'050)), 1);
  Close();
  // While the editor is closed, a tick sends no snapshot.
  EXPECT_EQ(Snapshots(TickAt(11'100)), 0);

  // Reopened within the 250 ms: the opening shows the records as last collected, the next
  // tick collects them afresh.
  auto joined = MakePlug(iplug::InstanceInfo{});
  // True when a snapshot lists the instance made after the last collection at 11'050, matched by
  // its logID.
  const auto listsJoined = [&](const std::string& script)
  {
    return DecodedPayload(script).find("\"logID\":" + std::to_string(joined->mLogID.load())) !=
           std::string::npos;
  };
  Open();
  Ready("doc-2");
  const auto opening = ScriptsStarting("SAMFD(-1, ");
  ASSERT_TRUE(IsSnapshot(opening.back()));
  // The opening replays the records from the last collection, which was made before joined
  // existed.
  EXPECT_FALSE(listsJoined(opening.back()));
  const auto fresh = TickAt(11'150);
  // This tick is only 100 ms after the last collection, yet the opening's request makes it collect
  // afresh, so joined now appears.
  ASSERT_EQ(Snapshots(fresh), 1);
  EXPECT_TRUE(listsJoined(*std::find_if(fresh.begin(), fresh.end(), IsSnapshot)));
}

TEST_F(EditorRefresh, OpeningAndIdleTicksBringTheGroupsPresetAndOffsetsToParamsAndPage)
{
  // An offset the group applied while the editor was closed reaches the page with the opening.
  plug().mAppliedSourceOffsets[0] = 3.0;
  plug().mOffsetPushMask = 0b1;
  Open();
  Ready();
  const auto opening = ScriptsStarting("SPVFD(12, ");
  ASSERT_FALSE(opening.empty());
  // Every script for parameter 12 during the opening must carry the applied value, never an older
  // one.
  for (const std::string& script : opening)
    EXPECT_EQ(script, "SPVFD(12, 0.625000)");

  // Another member of the group chooses a preset, and the group applies an offset; with the
  // transport stopped no block runs, so the idle tick alone brings both in.
  auto chooser = MakePlug(iplug::InstanceInfo{});
  // The other instance's preset change, made as a host change, is what the registry tick passes on
  // to the group.
  chooser->GetParam(kGroupPreset)->Set(4);
  chooser->OnParamChange(kGroupPreset, iplug::kHost, 0);
  // Captures stdout so anything the registry tick prints stays out of the test log.
  testing::internal::CaptureStdout();
  GetGroupRegistry().tick(GroupRegistry::Clock::now());
  testing::internal::GetCapturedStdout();
  plug().mAppliedSourceOffsets[1] = -12.0;
  // Bit 1 marks source offset 1. The tick must set that parameter to -12.0 without any audio
  // block.
  plug().mOffsetPushMask = 0b10;
  const auto tick = TickAt(1000);
  EXPECT_EQ(plug().GetParam(kGroupPreset)->Int(), 4);
  EXPECT_EQ(plug().GetParam(kSourceOffset0 + 1)->Value(), -12.0);
  // The preset's script for parameter 2 shows 4 as 0.5, and offset 1's script for parameter 13
  // shows -12.0 as 0.0.
  for (const char* script : {"SPVFD(2, 0.500000)", "SPVFD(13, 0.000000)"})
    EXPECT_NE(std::find(tick.begin(), tick.end(), script), tick.end()) << script;
}

TEST_F(EditorRefresh, UserPresetsAreTheFxpNamesAndAMissingFolderIsCreated)
{
  const std::filesystem::path folder = home.folder() / "presets-test";
  // Scanning a folder that does not exist returns no names and creates the folder.
  EXPECT_TRUE(ScanPresetFolder(folder).empty());
  struct stat status;
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once. The new
  // folder's mode must be 0755 less that mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0755u & ~mask);
  // Only names ending in lowercase .fxp count: b.FXP and c.fxp.bak are skipped, and .fxp yields
  // the empty name, so the sorted result is "", a, d.
  for (const char* name : {"a.fxp", "b.FXP", "c.fxp.bak", ".fxp", "d.fxp"})
    std::ofstream(folder / name) << "x";
  std::vector<std::string> names = ScanPresetFolder(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"", "a", "d"}));
}

TEST_F(EditorRefresh, EditorInfoAndPresetListComeFromTheInstance)
{
  std::filesystem::create_directories(home.folder());
  std::ofstream(home.folder() / "Vocals.fxp") << "x";
  // The track name reaches the instance through the info listener queried from the same object as
  // the controller.
  TrackContext name{std::string("Kick In")};
  const auto listener = unknown.Query<v3_info_listener>(v3_info_listener_iid);
  listener->set_channel_context_infos(listener.get(), name.Interface());
  Open();
  Ready();
  const auto info = ScriptsStarting("SAMFD(-2, ");
  ASSERT_EQ(info.size(), 1u);
  const auto document = nlohmann::json::parse(DecodedPayload(info[0]));
  EXPECT_EQ(document["trackname"], "Kick In");
  EXPECT_EQ(document["version"], "1.0.0");
  EXPECT_EQ(document["factoryPresets"], nlohmann::json::array({"Empty"}));
  EXPECT_EQ(document["numChans"], 2);
  EXPECT_EQ(document["width"], 800);
  EXPECT_EQ(document["height"], 600);
  EXPECT_EQ(document["manufacturer"], "Brimel");
  EXPECT_EQ(DecodedPayload(ScriptsStarting("SAMFD(200, ").at(0)), R"(["Vocals"])");

  // A mono track: the channel count the blocks brought.
  Close();
  webView.scripts.clear();
  // Preparing for one channel and processing a mono block changes what the next opening reports
  // from 2 channels to 1.
  plug().SetupProcessing(48000.0, 256, 1);
  AudioBuffers(1, 256).ProcessThrough(plug());
  Open();
  Ready("doc-2");
  EXPECT_EQ(nlohmann::json::parse(DecodedPayload(ScriptsStarting("SAMFD(-2, ").at(0)))["numChans"],
            1);
}

TEST_F(EditorRefresh, PendingTrackTypeIsAppliedWithoutAnEditGesture)
{
  // Each case gives a pending track type, a reset state and the current type, and says whether the
  // pending type should be applied.
  const struct
  {
    int pending;
    int resetState;
    int current;
    bool applied;
  } cases[] = {
      {3, 0, 0, true},  {12, 2, 0, true},  {3, 1, 0, false},  {3, 5, 0, false},
      {3, 0, 3, false}, {-1, 0, 0, false}, {13, 0, 0, false},
  };
  // Only types 0 to 12 that differ from the current type are applied, with reset state 0 or 2.
  // States 1 and 5 block it, and -1, 13 and a type equal to the current one are dropped.
  for (const auto& c : cases)
  {
    plug().GetParam(kTrackType)->Set(c.current);
    plug().mPendingTrackType = c.pending;
    plug().mResetState.overwrite(static_cast<ResetState>(c.resetState));
    plug().mSnapshotRequested = false;
    host.calls.clear();
    webView.scripts.clear();
    // Opening first gives the value script a page to reach, so it can be checked as the last
    // script.
    Open();
    plug().ApplyPendingTrackType();
    plug().mResetState.overwrite(ResetState::kIdle);
    // The pending type is consumed whether or not it was applied.
    EXPECT_EQ(plug().mPendingTrackType, -1);
    EXPECT_EQ(plug().mSnapshotRequested, c.applied) << c.pending << " " << c.resetState;
    // The host hears of the group's choice as of any value the plug-in sets itself, never
    // through an edit it would record as the user's automation.
    EXPECT_TRUE(host.calls.empty());
    if (!c.applied)
    {
      EXPECT_EQ(plug().GetParam(kTrackType)->Int(), c.current);
    }
    else
    {
      // Normalized over the range 0 to 12: pending 3 gives 0.25, and 12 gives 1.0.
      const double normalized = c.pending / 12.0;
      EXPECT_EQ(plug().GetParam(kTrackType)->Int(), c.pending);
      EXPECT_EQ(plug().mTrackType, c.pending);
      EXPECT_EQ(webView.scripts.back(), iplug::ParameterValueScript(kTrackType, normalized));
    }
    Close();
  }
}

TEST_F(EditorRefresh, ChangedOffsetsArePushedUnlessStillDirty)
{
  Open();
  // Each case sets every applied offset to one value, sets the push and dirty masks, and lists the
  // scripts expected.
  const struct
  {
    std::uint32_t push;
    std::uint32_t dirty;
    double applied;
    std::vector<std::string> scripts;
  } cases[] = {
      {0b1, 0, 3.04, {"SPVFD(12, 0.625000)"}},
      {0b10, 0b10, 3.0, {}},
      {0b101, 0b100, -12.0, {"SPVFD(12, 0.000000)"}},
      {0, 0, 5.0, {}},
  };
  // Offsets whose bit is set in push but not in dirty are sent. A dirty bit holds its offset back,
  // and the push mask ends at 0 either way. Case 0b101 with 0b100 dirty sends only offset 0 as
  // -12.0 (0.0), and 3.04 shows as 0.625, as 3.0 does.
  for (const auto& c : cases)
  {
    webView.scripts.clear();
    for (auto& offset : plug().mAppliedSourceOffsets)
      offset = c.applied;
    plug().mOffsetPushMask = c.push;
    plug().mOffsetDirtyMask = c.dirty;
    plug().PushChangedOffsetParams();
    EXPECT_EQ(webView.scripts, c.scripts);
    EXPECT_EQ(plug().mOffsetPushMask, 0u);
  }
  // The last case pushes nothing, so kSourceOffset0 keeps -12.0 from the third case even though
  // the applied offsets now read 5.0.
  EXPECT_DOUBLE_EQ(plug().GetParam(kSourceOffset0)->Value(), -12.0);
}
