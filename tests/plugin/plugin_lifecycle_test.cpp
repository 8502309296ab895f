/*
 * Exercises instance creation and destruction against the shared group registry. The tests cover
 * log IDs under concurrent creation, instances built and destroyed while another plays on an audio
 * thread, parameter counts and tail size per deliverable and host, and the order of teardown. Each
 * test has its own ScopedDataHome, and instances come from MakePlug or are built directly from an
 * InstanceInfo.
 */
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/build_identity.h"
#include "group/group_registry.h"
#include "plugin_test_support.h"

TEST(PluginLifecycle, ConcurrentCreationsGetDistinctLogIDs)
{
  ScopedDataHome home;
  constexpr int kPerThread = 4;
  std::vector<std::unique_ptr<BrimelStavemark>> first, second;
  // Two threads each create four instances at the same time, so a race in handing out log IDs
  // would show up as duplicates.
  std::thread a([&] {
    for (int i = 0; i < kPerThread; ++i)
      first.push_back(MakePlug({}));
  });
  std::thread b([&] {
    for (int i = 0; i < kPerThread; ++i)
      second.push_back(MakePlug({}));
  });
  a.join();
  b.join();
  std::set<std::uint64_t> ids;
  for (const auto* list : {&first, &second})
    for (const auto& plugin : *list)
      ids.insert(plugin->mLogID);
  EXPECT_EQ(ids.size(), 2u * kPerThread);
  // No instance may get the ID 0.
  EXPECT_EQ(ids.count(0), 0u);
}

TEST(PluginLifecycle, InstancesComeAndGoWhileTheAudioThreadAndMonitorRun)
{
  ScopedDataHome home;
  auto resident = MakePlug({});
  std::atomic<bool> stop{false};
  // The resident instance processes blocks without pause on its own thread until stop is set.
  std::thread audio([&] {
    AudioBuffers buffers(2, 64, 0.2);
    while (!stop)
      buffers.ProcessThrough(*resident, true);
  });
  std::set<std::uint64_t> transientIDs;
  for (int i = 0; i < 8; ++i)
  {
    auto transient = MakePlug({});
    transientIDs.insert(transient->mLogID);
    // Spreads the transients over groups 1 to 3. Each transient is destroyed at the end of its
    // iteration while the resident keeps running.
    SetPlain(*transient, kGroupID, 1 + i % 3);
    AudioBuffers buffers(2, 64, 0.2);
    buffers.ProcessThrough(*transient, true);
    EXPECT_GT(transient->mProcessCallCount, 0u);
  }
  // The resident keeps playing after every transient has gone.
  const std::uint64_t callsBefore = resident->mProcessCallCount;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to 10 s for at least one more block from the resident.
  while (resident->mProcessCallCount == callsBefore && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_GT(resident->mProcessCallCount, callsBefore);
  EXPECT_EQ(transientIDs.size(), 8u);

  // The registry holds the resident and none of the transients.
  std::vector<InstanceStatus> statuses;
  GetGroupRegistry().collectStatuses(statuses, resident.get());
  std::set<std::uint64_t> registered;
  for (const InstanceStatus& status : statuses)
    registered.insert(status.logID);
  EXPECT_EQ(registered.count(resident->mLogID), 1u);
  for (const std::uint64_t id : transientIDs)
    EXPECT_EQ(registered.count(id), 0u) << "instance #" << id;
}

TEST(PluginLifecycle, DeliverablesOtherThanVST3ListEveryParameter)
{
  ScopedDataHome home;
  BrimelStavemark aax(iplug::InstanceInfo{&kAAXWindowsIdentity, "Pro Tools"});
  EXPECT_EQ(aax.getParameterCount(), kNumParams);
  EXPECT_EQ(aax.GetIdentity().versionText, "1.0.2");
  BrimelStavemark vst3({});
  // A default InstanceInfo gives a VST3 instance, which lists five fewer parameters than the AAX
  // one.
  EXPECT_EQ(vst3.getParameterCount(), kNumParams - 5);
}

TEST(PluginLifecycle, LogicGetsTheLongTail)
{
  ScopedDataHome home;
  BrimelStavemark plugin(iplug::InstanceInfo{&kAAXMacIdentity, "Logic Pro"});
  plugin.SetupProcessing(48000.0, 256, 2);
  // With Logic Pro as the host, the tail size reported is 0xFFFFFF.
  EXPECT_EQ(plugin.GetTailSize(), 0xFFFFFF);
}

TEST(PluginLifecycle, DestructionUnregistersBeforeTheEngineGoes)
{
  ScopedDataHome home;
  BrimelStavemark* plugin = MakePlug({}).release();
  // The ID is narrowed to 32 bits to compare it with the IDs the registry reports.
  const auto serial = static_cast<std::uint32_t>(plugin->mLogID.load());
  auto registered = [&] {
    std::vector<InstanceStatus> statuses;
    GetGroupRegistry().collectStatuses(statuses, nullptr);
    for (const InstanceStatus& status : statuses)
      if (status.logID == serial)
        return true;
    return false;
  };
  ASSERT_TRUE(registered());

  // Holding the learn mutex stops the destructor before it may delete the engine.
  plugin->mLearnMutex.lock();
  // Deletes the instance on another thread. With the learn mutex held, the destructor can get no
  // further than the steps before it deletes the engine.
  std::thread destroyer([plugin] { delete plugin; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (registered() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The instance has left the registry while the destructor is still blocked, so unregistering
  // comes before the engine goes. Unlocking then lets the destructor finish.
  EXPECT_FALSE(registered());
  plugin->mLearnMutex.unlock();
  destroyer.join();
}
