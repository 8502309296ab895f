#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/hosting/host_context.h"
#include "host/hosting/hosted_instance.h"
#include "host/hosting/plugin_module.h"
#include "plugin/stavemark_types.h"

// The module as a host that scans in-process uses it: loaded, entered, asked for instances,
// exited and unloaded, many times over. Nothing of it stays behind: no thread of its own runs
// after ModuleExit, and nothing it allocated outlives its unloading (LeakSanitizer checks that
// in the asan tier, where this program's exit fails on a leak). Entered again after
// ModuleExit, it works as at first. The module is opened here alone, so that it really unloads.

namespace
{

using namespace std::chrono_literals;

std::size_t ThreadCount()
{
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

bool ThreadCountFallsTo(std::size_t count)
{
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ThreadCount() > count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  return ThreadCount() <= count;
}

class LoadedModule
{
public:
  LoadedModule() : mHandle(dlopen(ModuleBinaryPath(STAVEMARK_VST3_MODULE).c_str(), RTLD_NOW))
  {
  }
  ~LoadedModule()
  {
    if (mHandle)
      dlclose(mHandle);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool loaded() const { return mHandle != nullptr; }
  bool enter() { return Entry<bool (*)(void*)>("ModuleEntry")(mHandle); }
  bool exit() { return Entry<bool (*)()>("ModuleExit")(); }
  vst3::Ptr<v3_plugin_factory> factory()
  {
    return vst3::Ptr<v3_plugin_factory>::Adopt(
        Entry<v3_plugin_factory** (*)()>("GetPluginFactory")());
  }

private:
  template <typename Proc>
  Proc Entry(const char* name)
  {
    return reinterpret_cast<Proc>(dlsym(mHandle, name));
  }

  void* mHandle;
};

std::unique_ptr<HostedInstance> CreateInstance(const vst3::Ptr<v3_plugin_factory>& factory,
                                               HostContext& host)
{
  v3_class_info info{};
  if (factory->get_class_info(factory.get(), 0, &info) != vst3::kResultOk)
    return nullptr;
  void* object = nullptr;
  if (factory->create_instance(factory.get(), info.class_id, v3_component_iid, &object) !=
      vst3::kResultOk)
    return nullptr;
  return std::make_unique<HostedInstance>(
      vst3::Ptr<v3_component>::Adopt(static_cast<v3_component**>(object)), host.Interface());
}

// Two members of one group on the host's run loop: the first one's Group Preset reaches the
// second only through the module's group registry.
bool GroupCarriesAPreset(const vst3::Ptr<v3_plugin_factory>& factory, HostContext& host,
                         double preset)
{
  const auto editing = CreateInstance(factory, host);
  const auto following = CreateInstance(factory, host);
  if (!editing || !following)
    return false;
  for (HostedInstance* member : {editing.get(), following.get()})
    member->setParameter(kGroupID, 4);
  editing->setParameter(kGroupPreset, preset);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (following->parameter(kGroupPreset) != preset &&
         std::chrono::steady_clock::now() < deadline)
  {
    host.RunDueTimers(std::chrono::steady_clock::now() + 1h);
    std::this_thread::sleep_for(5ms);
  }
  return following->parameter(kGroupPreset) == preset;
}

} // namespace

TEST(Vst3ModuleUnload, EachExitLeavesNothingRunningAndTheModuleWorksWhenEnteredAgain)
{
  HostContext host("scanning host");
  const std::size_t threadsBefore = ThreadCount();
  for (int load = 1; load <= 3; ++load)
  {
    LoadedModule module;
    ASSERT_TRUE(module.loaded()) << dlerror();
    for (int entry = 1; entry <= 2; ++entry)
    {
      SCOPED_TRACE(testing::Message() << "load " << load << ", entry " << entry);
      ASSERT_TRUE(module.enter());
      EXPECT_TRUE(GroupCarriesAPreset(module.factory(), host, load + entry));
      EXPECT_EQ(host.timerCount(), 0u);
      EXPECT_TRUE(module.exit());
      EXPECT_TRUE(ThreadCountFallsTo(threadsBefore)) << "no thread of the module's is left";
    }
  }
}
