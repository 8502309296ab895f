#include "group/group_registry.h"
#include "plugin/brimel_stavemark.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Instances come and go on the main thread while the monitor runs its ticks, an audio thread
// processes the long-lived instances, and the editor side requests resets, track types and
// status records. The thread sanitizer build checks that they only meet through the mutexes
// and atomics they are meant to.
TEST(RegistryThreads, InstancesComeAndGoWhileTheMonitorRunsAndResetsAreRequested)
{
  constexpr int kRate = 48000;
  constexpr int kBlock = 256;
  GroupRegistry& registry = GetGroupRegistry();
  registry.start();

  std::vector<std::unique_ptr<BrimelStavemark>> playing;
  for (int i = 0; i < 3; ++i)
  {
    playing.push_back(MakePlug(iplug::InstanceInfo{}));
    playing.back()->SetupProcessing(kRate, kBlock, 1);
  }
  std::atomic<bool> done{false};

  std::thread audio([&] {
    std::vector<double> in(kBlock), out(kBlock);
    double* inputs[] = {in.data()};
    double* outputs[] = {out.data()};
    double phase = 0.0;
    for (int block = 0; !done; ++block)
    {
      for (double& sample : in)
        sample = 0.5 * std::sin(phase += 0.05);
      const bool transport = (block / 100) % 2 == 0;
      for (auto& instance : playing)
        instance->ProcessBuffers(inputs, outputs, kBlock, 1, transport);
      std::this_thread::sleep_for(1ms);
    }
  });

  std::thread editor([&] {
    std::vector<InstanceStatus> statuses;
    for (int round = 0; !done; ++round)
    {
      registry.resetLearn(1 + round % 2, nullptr);
      playing[round % playing.size()]->RequestGroupLearnReset(1, true);
      registry.setInstanceTrackType(1 + round % 8, static_cast<std::uint32_t>(round % 13));
      statuses.clear();
      registry.collectStatuses(statuses, nullptr);
      std::this_thread::sleep_for(7ms);
    }
  });

  std::deque<std::unique_ptr<BrimelStavemark>> passing;
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
  {
    passing.push_back(MakePlug(iplug::InstanceInfo{}));
    passing.back()->SetParameterFromHost(kGroupID, (round % 2) / 7.0, 0);
    passing.back()->SetParameterFromHost(kGroupPreset, (round % 9) / 8.0, 0);
    if (passing.size() > 4)
      passing.pop_front();
    std::this_thread::sleep_for(15ms);
  }

  done = true;
  audio.join();
  editor.join();
  registry.stop();
  passing.clear();
  playing.clear();
  std::vector<InstanceStatus> statuses;
  registry.collectStatuses(statuses, nullptr);
  EXPECT_TRUE(statuses.empty());
}
