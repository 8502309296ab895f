#include "group/group_registry.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr auto kTickInterval = std::chrono::milliseconds(40);
constexpr auto kReportInterval = std::chrono::seconds(5);
}

GroupRegistry::GroupRegistry(Clock::time_point now) : mReportDeadline(now + kReportInterval) {}

GroupRegistry::~GroupRegistry() { stop(); }

std::uint64_t GroupRegistry::registerInstance(BrimelStavemark& instance)
{
  std::lock_guard lock(mMutex);
  const std::uint64_t serial = mNextSerial++;
  mInstances.push_back(&instance);
  return serial;
}

void GroupRegistry::unregisterInstance(BrimelStavemark& instance)
{
  std::lock_guard lock(mMutex);
  std::erase(mInstances, &instance);
}

void GroupRegistry::start()
{
  if (mMonitorThread.joinable())
    return;
  mStop = false;
  mMonitorThread = std::thread(&GroupRegistry::monitorLoop, this);
}

void GroupRegistry::stop()
{
  mStop = true;
  if (mMonitorThread.joinable())
    mMonitorThread.join();
}

void GroupRegistry::monitorLoop()
{
  while (!mStop)
  {
    std::this_thread::sleep_for(kTickInterval);
    tick(Clock::now());
  }
}

void GroupRegistry::tick(Clock::time_point)
{
  std::lock_guard lock(mMutex);
}

void GroupRegistry::destroyAtExit()
{
  GroupRegistry& registry = GetGroupRegistry();
  registry.stop();
  std::lock_guard lock(registry.mMutex);
  std::vector<BrimelStavemark*>().swap(registry.mInstances);
}

GroupRegistry& GetGroupRegistry()
{
  // Never destroyed: a plug-in torn down after the exit handlers ran may still unregister.
  // A monitor thread that fails to start leaves no registry behind, and the next call retries.
  static GroupRegistry* const registry = [] {
    auto created = std::make_unique<GroupRegistry>();
    created->start();
    std::atexit(&GroupRegistry::destroyAtExit);
    return created.release();
  }();
  return *registry;
}
