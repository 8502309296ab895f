#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/host_context.h"
#include "host/hosted_instance.h"
#include "host/plug_frame.h"
#include "host/plugin_module.h"
#include "plugin/stavemark_types.h"
#include "tests/message_pump.h"

// The instances' idle timer as VST 3 hosts run it: on the host's run loop where the host
// offers one, else on the plug-in's own timer. Either way a group's preset and source offsets
// reach every member's parameters with no editor open and no audio played.

namespace
{

using namespace std::chrono_literals;

PluginModule& Module()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

// A host context that offers nothing but the host's name: no run loop.
class BareContext
{
public:
  v3_funknown** Interface() { return vst3::InterfacePointer<v3_funknown>(mFace); }

  vst3::tresult queryInterface(const v3_tuid iid, void** object)
  {
    return vst3::QueryFaces(*this, iid, object,
                            {{&v3_funknown_iid, &mFace}, {&v3_host_application_iid, &mFace}});
  }
  std::uint32_t addRef() { return 2; }
  std::uint32_t release() { return 1; }
  vst3::tresult getName(std::int16_t* name)
  {
    name[0] = 0;
    return vst3::kResultOk;
  }
  vst3::tresult createInstance(std::uint8_t*, std::uint8_t*, void**) { return vst3::kNoInterface; }

private:
  static constexpr v3_host_application_cpp kTable = {
      vst3::UnknownEntries<BareContext>(),
      {vst3::Entry<&BareContext::getName>::Call, vst3::Entry<&BareContext::createInstance>::Call},
  };
  vst3::Face<BareContext> mFace{&kTable, this};
};

// "Kick Offset" and "Snare Offset".
constexpr v3_param_id kKickOffset = kSourceOffset0 + 1;
constexpr v3_param_id kSnareOffset = kSourceOffset0 + 2;

// Two members of one group: the first one's edits reach the second one's parameters only
// through the second one's idle ticks, which tick() brings about (nothing when the timer is the
// plug-in's own).
struct GroupOfTwo
{
  GroupOfTwo(int group, v3_funknown** context)
      : editing(Module().createInstance(context)), following(Module().createInstance(context))
  {
    for (HostedInstance* member : {editing.get(), following.get()})
      EXPECT_TRUE(member->setParameter(kGroupID, group));
  }

  // Ticks until the follower's parameter shows plain, or the deadline passes.
  bool FollowerShows(v3_param_id id, double plain, const std::function<void()>& tick)
  {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline)
    {
      tick();
      if (following->parameter(id) == plain)
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::unique_ptr<HostedInstance> editing;
  std::unique_ptr<HostedInstance> following;
};

} // namespace

TEST(Vst3IdleTimer, RegistersOnTheHostsRunLoopAndLeavesItBeforeTheInstanceGoes)
{
  HostContext host("counting host");
  {
    auto instance = Module().createInstance(host.Interface());
    EXPECT_EQ(host.registrations(), 1u);
    EXPECT_EQ(host.timerCount(), 1u);
    auto second = Module().createInstance(host.Interface());
    EXPECT_EQ(host.timerCount(), 2u);
  }
  EXPECT_EQ(host.unregistrations(), 2u);
  EXPECT_EQ(host.timerCount(), 0u);
}

TEST(Vst3IdleTimer, OnTheHostsRunLoopTheHostsTicksCarryTheGroupsChanges)
{
  HostContext host("ticking host");
  GroupOfTwo group(5, host.Interface());
  EXPECT_TRUE(group.editing->setParameter(kKickOffset, 6.0));
  EXPECT_TRUE(group.editing->setParameter(kGroupPreset, 3));
  const auto runTimers = [&host] { host.RunDueTimers(std::chrono::steady_clock::now() + 1h); };
  EXPECT_TRUE(group.FollowerShows(kKickOffset, 6.0, runTimers));
  EXPECT_TRUE(group.FollowerShows(kGroupPreset, 3.0, runTimers));
}

TEST(Vst3IdleTimer, WithoutARunLoopThePluginsOwnTimerCarriesThem)
{
  BareContext host;
  GroupOfTwo group(6, host.Interface());
  EXPECT_TRUE(group.editing->setParameter(kSnareOffset, -4.5));
  EXPECT_TRUE(group.editing->setParameter(kGroupPreset, 2));
  // A Windows host's main thread pumps its messages, where the timer ticks.
  const auto pump = [] { PumpThisThreadsMessages(); };
  EXPECT_TRUE(group.FollowerShows(kSnareOffset, -4.5, pump));
  EXPECT_TRUE(group.FollowerShows(kGroupPreset, 2.0, pump));
}

TEST(Vst3IdleTimer, ARunLoopOfferedByAViewsFrameTakesTheTimerOver)
{
  BareContext bare;
  HostContext frameHost("frame's host");
  auto instance = Module().createInstance(bare.Interface());
  const auto& controller = instance->controller();
  auto view = vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
  ASSERT_TRUE(view);
  PlugFrame frame(frameHost, [](int, int) {});
  ASSERT_EQ(view->set_frame(view.get(), frame.Interface()), vst3::kResultOk);
  EXPECT_EQ(frameHost.registrations(), 1u);
  // The frame's loop keeps the timer once it has it.
  HostContext later("another frame's host");
  PlugFrame secondFrame(later, [](int, int) {});
  view->set_frame(view.get(), secondFrame.Interface());
  EXPECT_EQ(later.registrations(), 0u);
  view->set_frame(view.get(), nullptr);
  view.reset();
  instance.reset();
  EXPECT_EQ(frameHost.timerCount(), 0u);
}
