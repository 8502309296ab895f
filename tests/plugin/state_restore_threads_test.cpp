#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "plugin_test_support.h"

using namespace std::chrono_literals;

// The host restores state on its main thread while its audio thread keeps playing the
// instance, the monitor ticks and the editor asks for learn resets. Restores, blocks, resets
// and ticks never wait on each other for long, share state only through the mutexes and
// atomics (the thread sanitizer build runs this too), and the last restore comes into force.
TEST(StateRestoreThreads, RestoresWhileTheAudioThreadPlays)
{
  ScopedDataHome home;
  GetGroupRegistry().start();
  BrimelStavemark plugin(iplug::InstanceInfo{});
  plugin.SetupProcessing(48000.0, 128, 2);

  BrimelStavemark learned(iplug::InstanceInfo{});
  learned.mLearnResult.Store({-14.0, 6.0, -20.0, 1, 3.0, kSourceKick, kSourceKick});
  learned.mLearned = true;
  SetPlain(learned, kOutputGain, -4.5);
  iplug::IByteChunk learnedChunk;
  learned.SerializeState(learnedChunk);
  BrimelStavemark fresh(iplug::InstanceInfo{});
  iplug::IByteChunk freshChunk;
  fresh.SerializeState(freshChunk);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    AudioBuffers audio(2, 128, 0.25);
    for (int block = 0; !done; ++block)
    {
      audio.ProcessThrough(plugin, (block / 50) % 2 == 0);
      std::this_thread::sleep_for(200us);
    }
  });

  const auto end = std::chrono::steady_clock::now() + 800ms;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
  {
    const iplug::IByteChunk& chunk = round % 2 == 0 ? learnedChunk : freshChunk;
    ASSERT_EQ(plugin.UnserializeState(chunk, 0), chunk.Size());
    if (round % 7 == 3)
      plugin.RequestGroupLearnReset(1, true);
    std::this_thread::sleep_for(3ms);
  }

  // Let any reset finish, then a last restore of the learned state comes into force. It is
  // made with no block inside its section: one preempted there for longer than the restore
  // waits would rightly hand the restore's engine work to a reset.
  const auto settle = std::chrono::steady_clock::now() + 30s;
  while (plugin.mResetState.state() != ResetState::kIdle && std::chrono::steady_clock::now() < settle)
    std::this_thread::sleep_for(5ms);
  done = true;
  audio.join();
  ASSERT_EQ(plugin.UnserializeState(learnedChunk, 0), learnedChunk.Size());
  AudioBuffers buffers(2, 128, 0.25);
  while (plugin.mRestorePending && std::chrono::steady_clock::now() < settle)
  {
    buffers.ProcessThrough(plugin);
    std::this_thread::sleep_for(1ms);
  }
  GetGroupRegistry().stop();

  EXPECT_TRUE(plugin.mLearned);
  EXPECT_FALSE(plugin.mLearnArmed);
  EXPECT_FALSE(plugin.mRestorePending);
  EXPECT_TRUE(plugin.mEngine->mHasResult);
}
