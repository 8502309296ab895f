/*
 * Tests plugin members that are driven mostly by setting the fields of a RecordingStavemark
 * directly and reading the scripts it records. They cover when the background analysis tick
 * collects a closed capture, what the switches and the learn reset keep or clear, the JSON status
 * documents, the copy text and the stack trace. They also run the tick beside an audio thread
 * while the group registry resets the learn. Recorded messages are checked by removing the SAMFD
 * wrapper, checking its size argument, decoding the base64 payload and comparing the parsed JSON.
 */
#include "analysis/capture_progress.h"
#include "group/group_registry.h"
#include "tests/plugin/plugin_test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace
{

// Each alphabet character adds six bits, and a byte is written whenever eight or more are waiting.
// Four characters give 24 bits, which is three bytes. Decoding stops at the first character
// outside the alphabet, such as padding. The word keeps shifting left past 32 bits, but only the
// bits below the mask are read.
std::string DecodeBase64(const std::string& text)
{
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t word = 0;
  int bits = 0;
  for (char c : text)
  {
    const std::size_t value = alphabet.find(c);
    if (value == std::string::npos)
      break;
    word = (word << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8)
    {
      bits -= 8;
      bytes += static_cast<char>((word >> bits) & 0xFF);
    }
  }
  return bytes;
}

// The document of a recorded "SAMFD(-1, size, "base64")" script.
nlohmann::json DecodeJSONMessage(const std::string& script)
{
  const std::string prefix = "SAMFD(-1, ";
  EXPECT_TRUE(script.starts_with(prefix)) << script;
  // The payload lies between the first and the last double quote of the script.
  const std::size_t quote = script.find('"');
  const std::size_t end = script.rfind('"');
  const std::string encoded = script.substr(quote + 1, end - quote - 1);
  // The size argument must be one more than the length of the encoded text: a payload of 12
  // characters is recorded with 13.
  EXPECT_EQ(std::stoul(script.substr(prefix.size())), encoded.size() + 1);
  return nlohmann::json::parse(DecodeBase64(encoded));
}

class DormantMembers : public ::testing::Test
{
protected:
  // Stopped once, before any test in the suite; the thread test starts the registry itself and
  // stops it again at its end.
  static void SetUpTestSuite() { GetGroupRegistry().stop(); }

  // An instance whose capture closed at the transport stop, ready for collection.
  void MakeCollectable()
  {
    plugin.mTransportRunning = false;
    plugin.mLearnArmed = true;
    plugin.mRestorePending = false;
    plugin.mLearnStoppedByUser = false;
    plugin.mCaptureReason = kReasonTransportStop;
    plugin.mResetState.finishCompletion(); // idle
    // This flag shows whether a collection happened, because collecting re-applies the track type
    // and clears it.
    plugin.mTrackTypeChanged = true;
  }

  ScopedDataHome home;
  RecordingStavemark plugin;
};

} // namespace

TEST_F(DormantMembers, BackgroundTickCollectsOnlyWhenTheMonitorWould)
{
  struct Case
  {
    const char* name;
    void (*change)(BrimelStavemark&);
    bool collects;
  };
  // Each case changes one condition of the collectable state; only the unchanged state collects.
  const Case cases[] = {
      {"collectable", [](BrimelStavemark&) {}, true},
      {"transport running", [](BrimelStavemark& p) { p.mTransportRunning = true; }, false},
      {"not armed", [](BrimelStavemark& p) { p.mLearnArmed = false; }, false},
      {"restore pending", [](BrimelStavemark& p) { p.mRestorePending = true; }, false},
      {"stopped by the user", [](BrimelStavemark& p) { p.mLearnStoppedByUser = true; }, false},
      {"capture still open", [](BrimelStavemark& p) { p.mCaptureReason = kReasonNone; }, false},
      {"closed as stable", [](BrimelStavemark& p) { p.mCaptureReason = kReasonStability; }, false},
      {"closed as full", [](BrimelStavemark& p) { p.mCaptureReason = kReasonBufferFull; }, false},
      {"closed after the playback limit",
       [](BrimelStavemark& p) { p.mCaptureReason = kReasonPlaybackFallback; }, false},
      {"capture failed", [](BrimelStavemark& p) { p.mCaptureReason = kReasonFailed; }, false},
      {"reset requested", [](BrimelStavemark& p) { p.mResetState.request(); }, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    MakeCollectable();
    c.change(plugin);
    // Read before the tick, so the check below shows that the tick leaves the reset state as it
    // found it, including a reset that was only requested.
    const ResetState resetState = plugin.mResetState.state();
    plugin.BackgroundAnalysisTick();
    // Collection re-applies the track type to the engine, which clears the flag.
    EXPECT_EQ(plugin.mTrackTypeChanged, !c.collects);
    EXPECT_EQ(plugin.mResetState.state(), resetState);
  }

  // The tick runs on another thread and is joined while this thread still holds the learn mutex.
  // The join returning shows that the tick does not wait for the mutex, and the flag that stays
  // set shows that it did not collect.
  MakeCollectable();
  {
    std::lock_guard held(plugin.mLearnMutex);
    std::thread([this] { plugin.BackgroundAnalysisTick(); }).join();
  }
  EXPECT_TRUE(plugin.mTrackTypeChanged); // the learn mutex was held elsewhere
}

TEST_F(DormantMembers, SwitchesAndResetLeaveTheLearnedFlag)
{
  plugin.DisableBackgroundAnalysis();
  EXPECT_TRUE(plugin.mLearnStoppedByUser);
  EXPECT_FALSE(plugin.mLearnArmed);
  plugin.EnableBackgroundAnalysis();
  EXPECT_FALSE(plugin.mLearnStoppedByUser);
  EXPECT_TRUE(plugin.mLearnArmed);

  // Every field is set away from its reset value, so the checks after the reset show which fields
  // it clears and which it keeps.
  plugin.mLearned = true;
  plugin.mLearnArmed = false;
  plugin.mCapturedSeconds = 12.0;
  plugin.mCaptureReason = kReasonTransportStop;
  plugin.mCaptureFailure = 3;
  plugin.mLearnResult.momentaryLUFS = -18.0;
  plugin.mGroupApplied = true;
  // The reset is called with the reset section entered, as a requested reset would run it, and it
  // returns the state to idle.
  ASSERT_TRUE(plugin.mResetState.tryEnterSection());
  plugin.ResetLearnState();
  // The learned flag and the capture failure survive the reset. Arming, capture progress, the
  // result and the group flag go back to their starting values, and a 0 dB output gain is queued
  // with a snapshot requested.
  EXPECT_TRUE(plugin.mLearned);
  EXPECT_EQ(plugin.mCaptureFailure, 3);
  EXPECT_TRUE(plugin.mLearnArmed);
  EXPECT_EQ(plugin.mCapturedSeconds, 0.0);
  EXPECT_EQ(plugin.mCaptureReason, 0);
  EXPECT_EQ(plugin.mLearnResult.momentaryLUFS, -100.0);
  EXPECT_FALSE(plugin.mGroupApplied);
  EXPECT_TRUE(plugin.mOutputGain.pending);
  EXPECT_EQ(plugin.mOutputGain.pendingDB, 0.0);
  EXPECT_TRUE(plugin.mSnapshotRequested);
  EXPECT_EQ(plugin.mResetState.state(), ResetState::kIdle);
}

TEST_F(DormantMembers, StatusDocuments)
{
  // Each Build call records one script: these two calls and the two pending builds below give the
  // four scripts checked. The NaN analysis level is expected to be written as null.
  plugin.BuildInstanceStatusJSON(7, nullptr, 3, "Kick In", 1, true, false, "learning", "none", 1.5,
                                 2.5, -3.0, -2.0, std::nan(""));
  plugin.BuildGroupStatusJSON(3, 1, 0, "Balanced", "Kick In", nullptr, -1.0, -20.0, -21.0, -18.0,
                              0.5);
  {
    std::lock_guard lock(plugin.mSnapshotMutex);
    InstanceStatus waiting;
    waiting.logID = 4;
    waiting.trackName = "Bass";
    waiting.learnState = "waiting audio";
    // Every field distinct from its default and from the others.
    waiting.groupID = 6;
    waiting.linked = false;
    waiting.playback = 2.25;
    waiting.captured = 1.75;
    waiting.lastReason = "silence";
    InstanceStatus ready = waiting;
    ready.ready = true;
    // The ready record comes first, so the first pending list holds only the waiting record.
    plugin.mStatusRecords = {ready, waiting};
  }
  plugin.BuildPendingLearnJSON();
  {
    std::lock_guard lock(plugin.mSnapshotMutex);
    // With both records ready, the second pending list is expected to be empty.
    plugin.mStatusRecords.front().ready = true;
    plugin.mStatusRecords.back().ready = true;
  }
  plugin.BuildPendingLearnJSON();

  ASSERT_EQ(plugin.scripts.size(), 4u);
  EXPECT_EQ(DecodeJSONMessage(plugin.scripts[0]), nlohmann::json::parse(R"({
    "type": "instance", "logID": 7, "group": "", "groupID": 3, "trackName": "Kick In",
    "sourceHint": 1, "linked": true, "ready": false, "learnState": "learning",
    "captured": 1.5, "playback": 2.5, "targetGain": -3.0, "effectiveGain": -2.0,
    "analysisLUFS": null, "lastReason": "none"})"));
  EXPECT_EQ(DecodeJSONMessage(plugin.scripts[1]), nlohmann::json::parse(R"({
    "type": "group", "groupID": 3, "linked": 1, "ready": 0, "preset": "Balanced",
    "reference": "Kick In", "refSourceDB": -1.0, "refBandLUFS": -20.0,
    "refBandOutputLUFS": -21.0, "targetLUFS": -18.0, "gapLUFS": 0.5, "lastAction": ""})"));
  EXPECT_EQ(DecodeJSONMessage(plugin.scripts[2]), nlohmann::json::parse(R"({
    "type": "pending", "pending": [{"logID": 4, "trackName": "Bass", "groupID": 6,
    "linked": false, "learnState": "waiting audio", "playback": 2.25, "captured": 1.75,
    "lastReason": "silence"}]})"));
  EXPECT_EQ(DecodeJSONMessage(plugin.scripts[3]),
            nlohmann::json::parse(R"({"type": "pending", "pending": []})"));
}

TEST_F(DormantMembers, CopyStatusTextIsTheTrackName)
{
  {
    std::lock_guard lock(plugin.mInstanceMutex);
    plugin.mTrackName = "Lead Vox";
  }
  EXPECT_EQ(plugin.CopyStatusText(), "Lead Vox");
}

TEST_F(DormantMembers, StackTraceGoesToStandardOutput)
{
  ::testing::internal::CaptureStdout();
  plugin.PrintStackTrace();
  std::fflush(stdout);
  const std::string trace = ::testing::internal::GetCapturedStdout();
  // Three or more newline-ended lines are taken as a printed trace.
  EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
}

// The background tick beside the audio thread and learn resets that the monitor completes.
TEST(DormantMembersThreads, TickRunsBesideAudioAndResets)
{
  ScopedDataHome home;
  GroupRegistry& registry = GetGroupRegistry();
  registry.start();
  RecordingStavemark plugin;
  plugin.SetupProcessing(48000, 128, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio(
      [&]
      {
        // The audio runs at a constant 0.25 level through 128-frame blocks on two channels.
        AudioBuffers buffers(2, 128, 0.25);
        bool playing = true;
        while (!stop)
        {
          buffers.ProcessThrough(plugin, playing);
          // The transport toggles every 64 blocks, so stops keep coming while the tick runs beside
          // the audio.
          if (++blocks % 64 == 0)
            playing = !playing;
        }
      });
  std::thread ticker(
      [&]
      {
        while (!stop)
        {
          plugin.BackgroundAnalysisTick();
          std::this_thread::yield();
        }
      });
  int resets = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A reset is tried every 5 ms until 20 succeed or 60 s pass. A reset counts only when resetLearn
  // returns more than zero.
  while (resets < 20 && std::chrono::steady_clock::now() < deadline)
  {
    if (registry.resetLearn(plugin.mGroupID, &plugin) > 0)
      ++resets;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Both threads are joined before the registry is stopped.
  stop = true;
  audio.join();
  ticker.join();
  EXPECT_EQ(resets, 20);
  EXPECT_GT(blocks, 0);
  registry.stop();
}
