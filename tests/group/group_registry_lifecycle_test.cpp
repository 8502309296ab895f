#include "group/group_registry.h"
#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Waits, with a generous deadline, until the registry's tick has taken the instance's status
// flag: proof that a tick ran after the flag was raised.
bool TickTakesStatusFlag(BrimelStavemark& instance)
{
  instance.mStatusChanged = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (instance.mStatusChanged && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !instance.mStatusChanged;
}
} // namespace

TEST(GroupRegistryLifecycle, StartAndStopAreRepeatableAndTickRunsWithoutThread)
{
  GroupRegistry registry;
  auto instance = MakePlug(iplug::InstanceInfo{});
  GetGroupRegistry().unregisterInstance(*instance);
  registry.registerInstance(*instance);

  instance->mStatusChanged = true;
  testing::internal::CaptureStdout();
  registry.tick(GroupRegistry::Clock::now());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(instance->mStatusChanged) << "a tick runs without the monitor thread";

  testing::internal::CaptureStdout();
  registry.start();
  registry.start();
  EXPECT_TRUE(TickTakesStatusFlag(*instance)) << "the monitor ticks once started";
  registry.stop();
  registry.stop();
  registry.start();
  EXPECT_TRUE(TickTakesStatusFlag(*instance)) << "the monitor ticks again after a restart";
  registry.stop();
  testing::internal::GetCapturedStdout();

  instance->mStatusChanged = true;
  testing::internal::CaptureStdout();
  registry.tick(GroupRegistry::Clock::now());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(instance->mStatusChanged);
  registry.unregisterInstance(*instance);
}

TEST(GroupRegistryLifecycle, ProcessRegistryIsOneObjectThatSurvivesItsExitHandler)
{
  GroupRegistry& registry = GetGroupRegistry();
  EXPECT_EQ(&registry, &GetGroupRegistry());
  auto instance = MakePlug(iplug::InstanceInfo{});
  GroupRegistry::destroyAtExit();
  GroupRegistry::destroyAtExit();

  // The exit handler released the instance list: a tick no longer sees the instance, and its
  // late unregister is harmless.
  instance->mStatusChanged = true;
  testing::internal::CaptureStdout();
  registry.tick(GroupRegistry::Clock::now());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(instance->mStatusChanged);
  instance.reset();
}
