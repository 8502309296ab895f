#include "group/group_registry.h"

#include <gtest/gtest.h>

TEST(GroupRegistryLifecycle, StartAndStopAreRepeatableAndTickRunsWithoutThread)
{
  GroupRegistry registry;
  registry.tick(GroupRegistry::Clock::now());
  registry.start();
  registry.start();
  registry.stop();
  registry.stop();
  registry.start();
  registry.stop();
  registry.tick(GroupRegistry::Clock::now());
}

TEST(GroupRegistryLifecycle, ProcessRegistryIsOneObjectThatSurvivesItsExitHandler)
{
  GroupRegistry& registry = GetGroupRegistry();
  EXPECT_EQ(&registry, &GetGroupRegistry());
  GroupRegistry::destroyAtExit();
  GroupRegistry::destroyAtExit();
  registry.tick(GroupRegistry::Clock::now());
}
