#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/hosting/host_context.h"
#include "host/hosting/hosted_instance.h"
#include "host/hosting/plug_frame.h"
#include "host/hosting/plugin_module.h"
#include "host/session/track_lane.h"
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

// The follower's preset and offset came from its group, not from its host: the host hears of
// them on its main thread by reading the values again, never through an edit it would record.
TEST(Vst3IdleTimer, OnTheHostsRunLoopTheHostsTicksCarryTheGroupsChanges)
{
  HostContext host("ticking host");
  GroupOfTwo group(5, host.Interface());
  EXPECT_TRUE(group.editing->setParameter(kKickOffset, 6.0));
  EXPECT_TRUE(group.editing->setParameter(kGroupPreset, 3));
  const auto runTimers = [&host] { host.RunDueTimers(std::chrono::steady_clock::now() + 1h); };
  EXPECT_TRUE(group.FollowerShows(kKickOffset, 6.0, runTimers));
  EXPECT_TRUE(group.FollowerShows(kGroupPreset, 3.0, runTimers));
  HostedInstance& following = *group.following;
  EXPECT_EQ(following.controls().value(kKickOffset),
            following.normalizedParameter(kKickOffset, 6.0));
  EXPECT_EQ(following.controls().value(kGroupPreset),
            following.normalizedParameter(kGroupPreset, 3.0));
  EXPECT_EQ(following.controls().edits(), 0u);
}

// The plug-in's own timer calls the host from no thread but the host's main one: where it is
// a thread of its own (POSIX), what it changed reaches the host in the next block's output
// parameter changes.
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
  HostedInstance& following = *group.following;
  EXPECT_EQ(following.controls().callsOffMainThread(), 0u);

  ASSERT_TRUE(following.setupProcessing(48000.0, 64, 2));
  TrackLane lane(following, 48000.0, 2, 64);
  lane.playBlock(0, 64, false, {});
  EXPECT_EQ(following.controls().value(kSnareOffset),
            following.normalizedParameter(kSnareOffset, -4.5));
  EXPECT_EQ(following.controls().value(kGroupPreset),
            following.normalizedParameter(kGroupPreset, 2.0));
  EXPECT_EQ(following.controls().callsOffMainThread(), 0u);
  EXPECT_EQ(following.controls().edits(), 0u);
}

// An editor view of an instance, as the host holds it.
vst3::Ptr<v3_plugin_view> CreateView(HostedInstance& instance)
{
  const auto& controller = instance.controller();
  return vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
}

TEST(Vst3IdleTimer, ARunLoopOfferedByAViewsFrameTakesTheTimerOverWhileTheFrameLasts)
{
  BareContext bare;
  HostContext frameHost("frame's host");
  auto instance = Module().createInstance(bare.Interface());
  auto view = CreateView(*instance);
  ASSERT_TRUE(view);
  PlugFrame frame(frameHost, [](int, int) {});
  ASSERT_EQ(view->set_frame(view.get(), frame.Interface()), vst3::kResultOk);
  EXPECT_EQ(frameHost.timerCount(), 1u);
  // Another view's frame leaves the timer where it is.
  HostContext otherHost("another view's host");
  PlugFrame otherFrame(otherHost, [](int, int) {});
  auto otherView = CreateView(*instance);
  otherView->set_frame(otherView.get(), otherFrame.Interface());
  EXPECT_EQ(otherHost.registrations(), 0u);
  // The view's next frame takes it with it.
  view->set_frame(view.get(), otherFrame.Interface());
  EXPECT_EQ(frameHost.timerCount(), 0u);
  EXPECT_EQ(otherHost.timerCount(), 1u);
  otherView.reset();
  EXPECT_EQ(otherHost.timerCount(), 1u) << "the other view's frame never had the timer";
  view.reset();
  EXPECT_EQ(otherHost.timerCount(), 0u);
}

// How a view's frame goes away from the instance's timer.
enum class FrameGoes
{
  kSetToNull,        // setFrame(nullptr)
  kWithTheView,      // the view's last release
  kForALooplessOne,  // setFrame with a frame that offers no run loop
};

struct FrameGoesCase
{
  const char* name;
  FrameGoes how;
  bool contextHasRunLoop;
};

class Vst3IdleTimerFrameGoes : public testing::TestWithParam<FrameGoesCase>
{
};

// A frame without a run loop: the host's window for a plug-in whose idle work is its own.
class LooplessFrame
{
public:
  v3_plugin_frame** Interface() { return vst3::InterfacePointer<v3_plugin_frame>(mFace); }
  vst3::tresult queryInterface(const v3_tuid iid, void** object)
  {
    return vst3::QueryFaces(*this, iid, object,
                            {{&v3_funknown_iid, &mFace}, {&v3_plugin_frame_iid, &mFace}});
  }
  std::uint32_t addRef() { return 2; }
  std::uint32_t release() { return 1; }
  vst3::tresult resizeView(v3_plugin_view**, v3_view_rect*) { return vst3::kResultFalse; }

private:
  static constexpr v3_plugin_frame_cpp kTable = {
      vst3::UnknownEntries<LooplessFrame>(),
      {vst3::Entry<&LooplessFrame::resizeView>::Call},
  };
  vst3::Face<LooplessFrame> mFace{&kTable, this};
};

// The frame's loop is the frame's host's to destroy with its window: once the frame goes, it
// holds no timer and no reference of the plug-in's, and the idle work goes on where the
// instance's context has it.
TEST_P(Vst3IdleTimerFrameGoes, TheTimerLeavesItsRunLoopAtOnceAndTicksOn)
{
  const FrameGoesCase& c = GetParam();
  BareContext bare;
  HostContext contextHost("context's host");
  v3_funknown** context = c.contextHasRunLoop ? contextHost.Interface() : bare.Interface();
  GroupOfTwo group(c.contextHasRunLoop ? 7 : 8, context);
  HostContext frameHost("frame's host");
  PlugFrame frame(frameHost, [](int, int) {});
  LooplessFrame loopless;
  auto view = CreateView(*group.following);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->set_frame(view.get(), frame.Interface()), vst3::kResultOk);
  EXPECT_EQ(frameHost.timerCount(), c.contextHasRunLoop ? 0u : 1u)
      << "the context's run loop keeps the timer";

  switch (c.how)
  {
    case FrameGoes::kSetToNull:
      EXPECT_EQ(view->set_frame(view.get(), nullptr), vst3::kResultOk);
      break;
    case FrameGoes::kWithTheView:
      view.reset();
      break;
    case FrameGoes::kForALooplessOne:
      EXPECT_EQ(view->set_frame(view.get(), loopless.Interface()), vst3::kResultOk);
      break;
  }
  EXPECT_EQ(frameHost.timerCount(), 0u);
  EXPECT_EQ(frameHost.references(), 1u) << "only the host's own reference is left";

  // The frame's loop runs no more; the context's loop, or the plug-in's own timer, carries on.
  EXPECT_TRUE(group.editing->setParameter(kKickOffset, -3.0));
  EXPECT_TRUE(group.editing->setParameter(kGroupPreset, 1));
  // The plug-in's own timer ticks where a Windows host's main thread pumps its messages.
  const auto runContextTimers = [&] {
    if (c.contextHasRunLoop)
      contextHost.RunDueTimers(std::chrono::steady_clock::now() + 1h);
    else
      PumpThisThreadsMessages();
  };
  EXPECT_TRUE(group.FollowerShows(kKickOffset, -3.0, runContextTimers));
  EXPECT_TRUE(group.FollowerShows(kGroupPreset, 1.0, runContextTimers));
  EXPECT_EQ(contextHost.timerCount(), c.contextHasRunLoop ? 2u : 0u);
  EXPECT_EQ(frameHost.timerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    HowTheFrameGoes, Vst3IdleTimerFrameGoes,
    testing::Values(FrameGoesCase{"SetToNull", FrameGoes::kSetToNull, false},
                    FrameGoesCase{"WithTheView", FrameGoes::kWithTheView, false},
                    FrameGoesCase{"ForALooplessOne", FrameGoes::kForALooplessOne, false},
                    FrameGoesCase{"SetToNullOnTheContextsLoop", FrameGoes::kSetToNull, true}),
    [](const testing::TestParamInfo<FrameGoesCase>& info) { return info.param.name; });
