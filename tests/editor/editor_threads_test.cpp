/*
 * Runs the editor's main-thread calls on the test thread while a second thread processes blocks
 * for two instances and the group monitor runs. The audio loop passes a flag that flips every 50
 * blocks. The main loop runs at least 200 rounds and until 200 blocks have been processed. Each
 * round sends a parameter edit, a track-type action for the other instance and a snapshot request,
 * with learn resets every 25 rounds, ticks both instances 50 ms apart, and reopens the editor
 * every 50 rounds. It checks only that the run ends and that some snapshot reached the page.
 */
#include "editor_fixture.h"

#include <atomic>
#include <thread>

// The editor's main-thread work (open, page messages, page actions, idle ticks) runs while the
// audio thread processes two instances and the group monitor ticks.
TEST_F(EditorTest, EditorWorkRunsBesideAudioAndTheMonitor)
{
  auto other = MakePlug(iplug::InstanceInfo{});
  plug().SetupProcessing(48000.0, 256, 2);
  other->SetupProcessing(48000.0, 256, 2);
  GetGroupRegistry().start();

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio(
      [&]
      {
        AudioBuffers buffers(2, 256, 0.25);
        while (!stop)
        {
          // Both instances get the same flag, which flips every 50 blocks, so each sees long runs
          // of either setting.
          buffers.ProcessThrough(plug(), (blocks / 50) % 2 == 0);
          buffers.ProcessThrough(*other, (blocks / 50) % 2 == 0);
          ++blocks;
        }
      });

  Open();
  Ready();
  // The page action names the other instance by its logID, as the page does.
  const std::string otherSerial = std::to_string(other->mLogID.load());
  std::int64_t now = 0;
  for (int round = 0; round < 200 || blocks < 200; ++round)
  {
    const double value = (round % 10) / 10.0;
    Send(R"({"msg":"SPVFUI","paramIdx":0,"value":)" + std::to_string(value) + "}");
    SendTagged(iplug::kMsgTagPageAction, R"({"action":"set-instance-track-type","instanceID":)" +
                                             otherSerial + R"(,"trackType":)" +
                                             std::to_string(round % 13) + "}");
    if (round % 25 == 0)
      SendTagged(iplug::kMsgTagPageAction, R"({"action":"reset-learn","group":1})");
    SendTagged(iplug::kMsgTagPageAction, R"({"action":"request-snapshot"})");
    now += 50'000'000;
    plug().OnIdleTimer(now);
    other->OnIdleTimer(now);
    if (round % 50 == 49)
    {
      Close();
      Open();
      Ready("doc-" + std::to_string(round));
    }
  }
  stop = true;
  audio.join();
  GetGroupRegistry().stop();
  EXPECT_FALSE(ScriptsStarting("SAMFD(-1, ").empty());
}
