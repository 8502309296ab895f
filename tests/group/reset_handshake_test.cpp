/*
 * Checks the reset handshake that takes an instance from a learn reset request to a completed
 * reset, both through the registry and on a bare ResetHandshake. resetLearn marks instances as
 * requested, a running engine section or a busy learn mutex holds the reset back, and a monitor
 * tick completes it; ExpectForgotten checks what a completed reset leaves. States are compared as
 * integers 0 to 5, which the transition table shows to be idle, requested, section running,
 * requested during the section, section released and completing. The last two tests drive every
 * transition from every state and the order a held section goes through.
 */
#include "registry_fixture.h"

#include "analysis/processing_engine.h"
#include "plugin/parameter_table.h"

#include <array>
#include <future>
#include <thread>

using ResetHandshakeTest = RegistryTest;

namespace
{
// Holds an instance's learn mutex on another thread, as a state restore would.
class LearnMutexHolder
{
public:
  // Returns only once the other thread holds the learn mutex, so a tick that follows is sure to
  // find it busy.
  explicit LearnMutexHolder(BrimelStavemark& instance)
    : mThread([&instance, this] {
        std::lock_guard lock(instance.mLearnMutex);
        mLocked.set_value();
        mRelease.get_future().wait();
      })
  {
    mLocked.get_future().wait();
  }
  // Releasing before joining lets the thread drop the lock; joining first would wait forever.
  ~LearnMutexHolder()
  {
    mRelease.set_value();
    mThread.join();
  }

private:
  std::promise<void> mLocked;
  std::promise<void> mRelease;
  // Declared after both promises so they exist before the thread starts using them.
  std::thread mThread;
};

// A completed reset leaves the instance idle, unlearned and armed again, with a gain pending to 0
// dB, the Track Type flagged as changed, no reference band (index -1) and its playback and capture
// counters at zero.
void ExpectForgotten(const BrimelStavemark& instance)
{
  EXPECT_EQ(instance.mResetState.state(), ResetState::kIdle);
  EXPECT_FALSE(instance.mLearned);
  EXPECT_TRUE(instance.mLearnArmed);
  EXPECT_FALSE(instance.mGroupApplied);
  EXPECT_TRUE(instance.mOutputGain.pending);
  EXPECT_EQ(instance.mOutputGain.pendingDB, 0.0);
  EXPECT_TRUE(instance.mTrackTypeChanged);
  EXPECT_EQ(instance.mLearnResult.referenceBandIndex, -1);
  EXPECT_EQ(instance.mEngineGainDB, 0.0);
  EXPECT_EQ(instance.mCaptureReason, 0);
  EXPECT_EQ(instance.mPlaybackSeconds, 0.0);
  EXPECT_EQ(instance.mCapturedSeconds, 0.0);
  EXPECT_FALSE(instance.mEngine->mHasResult) << "else the next block publishes the old result again";
}
}

TEST_F(ResetHandshakeTest, ResetRequestedWhileIdleCompletesOnTheNextTickAndEndsIt)
{
  // Only this instance is reset; later stays learned to show that peers keep their state.
  auto instance = MakeInstance(1, "Bass");
  auto later = MakeInstance();
  Learn(*instance, kSourceBass, -20.0, 3.0);
  // Puts a result into the engine so that the reset can be seen to drop it.
  ASSERT_TRUE(instance->mEngine->restoreLearnResult(LearnResult{-20.0, 0.0, -20.0, 2, 3.0, kSourceKick, kSourceKick},
                                                    kOutputTargetLUFS));
  instance->mPlaybackSeconds = 42.0;
  instance->mCapturedSeconds = 30.0;
  Learn(*later, kSourceKick, -20.0, 0.0);
  Tick();

  testing::internal::CaptureStdout();
  // With an instance pointer only that instance is asked; the result counts the instances asked.
  EXPECT_EQ(GetGroupRegistry().resetLearn(1, instance.get()), 1);
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_EQ(line, "[Stavemark] Reset This Instance \"Bass\" (instance #" + std::to_string(instance->mLogID)
                    + ") group=1: clear only this analysis and re-learn at unity; peers retained\n");
  EXPECT_EQ(instance->mResetState.state(), ResetState::kRequested);
  EXPECT_TRUE(later->mGroupApplied) << "peers keep their gains";

  // The completing tick prints nothing, and the next reports readiness 1/2 because later is still
  // learned and Bass no longer is.
  const std::string completing = Tick();
  ExpectForgotten(*instance);
  EXPECT_TRUE(completing.empty()) << "the tick ends after a completed reset: " << completing;
  const std::string next = Tick();
  EXPECT_TRUE(Contains(next, "[Stavemark] group 1 readiness: 1/2 instances\n")) << next;
  EXPECT_TRUE(Contains(next, "[Stavemark] Learn \"Bass\"")) << next;
}

TEST_F(ResetHandshakeTest, ResetDuringTheLearnSectionGoesThroughThreeAndFour)
{
  auto instance = MakeInstance();
  Learn(*instance, kSourceSnare, -20.0, 0.0);
  // Takes the handshake from idle to section running.
  ASSERT_TRUE(instance->TryEnterEngineSection());
  // A null instance asks the whole group, which here is this instance alone.
  EXPECT_EQ(GetGroupRegistry().resetLearn(1, nullptr), 1);
  EXPECT_EQ(instance->mResetState.state(), ResetState::kRequestedDuringSection);
  Tick();
  EXPECT_EQ(instance->mResetState.state(), ResetState::kRequestedDuringSection) << "nothing completes while the section runs";
  // Leaving reports the pending reset, which is handed to the monitor as section released.
  instance->LeaveEngineSection();
  EXPECT_EQ(instance->mResetState.state(), ResetState::kSectionReleased);
  Tick();
  ExpectForgotten(*instance);
}

TEST_F(ResetHandshakeTest, BusyLearnMutexParksTheResetAtFourUntilItIsFree)
{
  auto instance = MakeInstance();
  Learn(*instance, kSourceSnare, -20.0, 0.0);
  EXPECT_EQ(GetGroupRegistry().resetLearn(1, instance.get()), 1);
  {
    // While the mutex is held each tick begins completion, cannot take the mutex and postpones, so
    // the state stays at section released instead of completing.
    LearnMutexHolder holder(*instance);
    Tick();
    EXPECT_EQ(instance->mResetState.state(), ResetState::kSectionReleased);
    Tick();
    EXPECT_EQ(instance->mResetState.state(), ResetState::kSectionReleased);
  }
  // The holder is gone and the mutex free, so this tick completes the reset.
  Tick();
  ExpectForgotten(*instance);
}

TEST_F(ResetHandshakeTest, ResetLearnRequests)
{
  auto a = MakeInstance(2);
  auto b = MakeInstance(2);
  auto elsewhere = MakeInstance(3);
  for (auto* instance : {a.get(), b.get(), elsewhere.get()})
    Learn(*instance, kSourceKick, -20.0, 2.0);
  Tick();
  ASSERT_TRUE(a->mGroupApplied);

  // Nobody in the group: nothing happens and nothing is printed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetGroupRegistry().resetLearn(5, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // An instance that is no longer registered is not a target.
  GetGroupRegistry().unregisterInstance(*elsewhere);
  EXPECT_EQ(GetGroupRegistry().resetLearn(3, elsewhere.get()), 0);
  EXPECT_EQ(elsewhere->mResetState.state(), ResetState::kIdle);

  // A member already resetting refuses the whole group.
  b->mResetState.overwrite(ResetState::kSectionReleased);
  EXPECT_EQ(GetGroupRegistry().resetLearn(2, nullptr), -1);
  EXPECT_EQ(a->mResetState.state(), ResetState::kIdle);
  EXPECT_TRUE(a->mLearned);
  b->mResetState.overwrite(ResetState::kIdle);

  // Group numbers are clamped; every member is asked and returns to unity.
  testing::internal::CaptureStdout();
  // Set so that the reset can be seen to clear it.
  a->mLearnStoppedByUser = true;
  // The result counts the instances asked, and one line is printed for the whole group.
  EXPECT_EQ(GetGroupRegistry().resetLearn(2, nullptr), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Stavemark] Reset Group Learn group=2: 2 instances; clear analysis and re-learn at unity\n");
  for (auto* instance : {a.get(), b.get()})
  {
    EXPECT_EQ(instance->mResetState.state(), ResetState::kRequested);
    EXPECT_FALSE(instance->mLearned);
    EXPECT_FALSE(instance->mGroupApplied);
    EXPECT_FALSE(instance->mLearnStoppedByUser);
    EXPECT_TRUE(instance->mOutputGain.pending);
    EXPECT_EQ(instance->mOutputGain.appliedDB, 0.0);
    EXPECT_TRUE(instance->mSnapshotRequested);
  }
  // Refused with -1 because a and b are now requested.
  EXPECT_EQ(GetGroupRegistry().resetLearn(2, a.get()), -1) << "a reset is already under way";
  EXPECT_EQ(GetGroupRegistry().resetLearn(0, elsewhere.get()), 0);
}

TEST_F(ResetHandshakeTest, SetInstanceTrackTypeRequests)
{
  auto instance = MakeInstance();
  // The registry finds instances by serial, which is the log ID.
  const int serial = static_cast<int>(instance->mLogID);
  struct Case
  {
    const char* name;
    int serial;
    std::uint32_t trackType;
    int resetState;
    bool deferOffsetEdits;
    bool accepted;
  };
  // A request is accepted only for a known positive serial, a Track Type below kNumTrackTypes, a
  // target that is not resetting (state 2, a running section, is not) and a target with
  // mDeferOffsetEdits set, the unset flag being the case named still constructing.
  const Case cases[] = {
    {"cymbals", serial, kTrackCymbals, 0, true, true},
    {"during the learn section", serial, kTrackKick, 2, true, true},
    {"past the last track type", serial, kNumTrackTypes, 0, true, false},
    {"serial 0", 0, kTrackKick, 0, true, false},
    {"negative serial", -1, kTrackKick, 0, true, false},
    {"unknown serial", serial + 1000, kTrackKick, 0, true, false},
    {"target resetting", serial, kTrackKick, 1, true, false},
    {"target still constructing", serial, kTrackKick, 0, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Cleared before each case so the check sees only this case's write, where an accepted request
    // stores the type.
    instance->mPendingTrackType = -1;
    instance->mResetState.overwrite(static_cast<ResetState>(c.resetState));
    instance->mDeferOffsetEdits = c.deferOffsetEdits;
    EXPECT_EQ(GetGroupRegistry().setInstanceTrackType(c.serial, c.trackType), c.accepted);
    EXPECT_EQ(instance->mPendingTrackType, c.accepted ? static_cast<int>(c.trackType) : -1);
  }
  instance->mResetState.overwrite(ResetState::kIdle);
}

TEST_F(ResetHandshakeTest, PluginRequestResetsItsGroupOrItself)
{
  auto a = MakeInstance(6);
  auto b = MakeInstance(6);
  // true asks for this instance alone, so b stays idle.
  a->RequestGroupLearnReset(6, true);
  EXPECT_EQ(a->mResetState.state(), ResetState::kRequested);
  EXPECT_EQ(b->mResetState.state(), ResetState::kIdle);
  EXPECT_TRUE(a->mSnapshotRequested);
  // The tick completes a's reset, so the group request below finds no member resetting and asks
  // both again.
  Tick();
  // Cleared so that the check below shows b's own request set it.
  b->mSnapshotRequested = false;
  b->RequestGroupLearnReset(6, false);
  EXPECT_EQ(a->mResetState.state(), ResetState::kRequested);
  EXPECT_EQ(b->mResetState.state(), ResetState::kRequested);
  EXPECT_TRUE(b->mSnapshotRequested);
}

// Every transition from every state: a transition that does not apply leaves the state alone.
TEST(ResetHandshakeTransitions, FromEveryState)
{
  using S = ResetState;
  struct Case
  {
    const char* name;
    bool (*step)(ResetHandshake&);
    // Indexed by the state before the step, 0 to 5.
    std::array<S, 6> after;  // by the state before
  };
  const Case cases[] = {
    {"request", [](ResetHandshake& h) { h.request(); return true; },
     {S::kRequested, S::kRequested, S::kRequestedDuringSection, S::kRequestedDuringSection,
      S::kSectionReleased, S::kCompleting}},
    {"enter section", [](ResetHandshake& h) { return h.tryEnterSection(); },
     {S::kSectionRunning, S::kRequested, S::kSectionRunning, S::kRequestedDuringSection,
      S::kSectionReleased, S::kCompleting}},
    {"leave section", [](ResetHandshake& h) { return h.leaveSection(); },
     {S::kIdle, S::kRequested, S::kIdle, S::kRequestedDuringSection, S::kSectionReleased,
      S::kCompleting}},
    {"hand section to a reset", [](ResetHandshake& h) { return h.handSectionToReset(); },
     {S::kIdle, S::kRequested, S::kRequestedDuringSection, S::kRequestedDuringSection,
      S::kSectionReleased, S::kCompleting}},
    {"begin completion", [](ResetHandshake& h) { return h.tryBeginCompletion(); },
     {S::kIdle, S::kCompleting, S::kSectionRunning, S::kRequestedDuringSection, S::kCompleting,
      S::kCompleting}},
  };
  for (const Case& c : cases)
    for (int before = 0; before <= 5; ++before)
    {
      ResetHandshake handshake;
      handshake.overwrite(static_cast<S>(before));
      // A step's return value is ignored here; only the state afterwards is compared.
      c.step(handshake);
      EXPECT_EQ(static_cast<int>(handshake.state()), static_cast<int>(c.after[before]))
        << c.name << " from " << before;
    }
  for (int state = 0; state <= 5; ++state)
  {
    ResetHandshake handshake;
    handshake.overwrite(static_cast<S>(state));
    // Every state except idle and a running section counts as resetting.
    EXPECT_EQ(handshake.isResetting(), state != 0 && state != 2) << state;
  }
}

TEST(ResetHandshakeTransitions, LeavingASectionReportsAResetRequestedMeanwhile)
{
  ResetHandshake handshake;
  ASSERT_TRUE(handshake.tryEnterSection());
  // With no request during the section, leaving reports none.
  EXPECT_FALSE(handshake.leaveSection());
  ASSERT_TRUE(handshake.tryEnterSection());
  handshake.request();
  // A request made during the section is reported on leaving, and the caller then hands it to the
  // monitor.
  EXPECT_TRUE(handshake.leaveSection());
  handshake.releaseToMonitor();
  EXPECT_EQ(handshake.state(), ResetState::kSectionReleased);
  ASSERT_TRUE(handshake.tryBeginCompletion());
  // A postponed completion goes back to section released, where a later tick can begin it again.
  handshake.postponeCompletion();
  EXPECT_EQ(handshake.state(), ResetState::kSectionReleased);
  ASSERT_TRUE(handshake.tryBeginCompletion());
  handshake.finishCompletion();
  EXPECT_EQ(handshake.state(), ResetState::kIdle);
}
