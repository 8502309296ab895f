/*
 * Keeps the process-wide list of plug-in instances and runs a monitor thread that, every 40 ms,
 * completes pending learn resets, collects finished analyses, logs learn progress every 5 s and,
 * for each group, runs the offset and preset passes and auto-applies gains once every member is
 * ready. The list and all group state are touched under mMutex. Log lines gather in a DeferredLog
 * that is written after that mutex is released. The registry is a lazily created singleton
 * published through an atomic pointer, with creation and release serialized by gRegistryMutex.
 */
#include "group/group_registry.h"

#include "group/capture_texts.h"
#include "group/group_gains.h"
#include "group/instance_state.h"
#include "group/learn_collection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
constexpr auto kTickInterval = std::chrono::milliseconds(40);
constexpr auto kReportInterval = std::chrono::seconds(5);

// Called by scanMembers only when the instance's mStatusChanged flag was set, so each status
// change logs one line.
void AddLearnLine(InstanceState& instance, DeferredLog& log)
{
  log.add("[Stavemark] Learn %s: playback=%.2f s captured=%.3f s last gate=%.1f dBFS peak; %s; %s; band=%d "
          "flat=%.2f LUFS\n",
          InstanceLabel(instance).c_str(), instance.mPlaybackSeconds.load(), instance.mCapturedSeconds.load(),
          instance.mCapturePeakDB.load(), CaptureReasonText(instance.mCaptureReason, instance.mCaptureFailure),
          LearnLineStateText(instance.mLearned, instance.mCaptureReason, instance.mPlaybackSeconds,
                             instance.mCapturedSeconds),
          instance.mCandidateBandIndex.load(), instance.mCandidateBandLUFS.load());
  log.requestFlush();
}

// Where an unfinished learn stands, for the pending-learn report.
const char* PendingStateSentence(const InstanceState& instance)
{
  // The order sets precedence: a disarmed learn outranks everything, a queued capture outranks the
  // analyzer stage, and only stages 3 to 5 are named before the capture reason decides.
  if (!instance.mLearnArmed)
    return "Learn stopped without a completed result";
  if (instance.mCaptureQueued)
    return "capture complete; queued for offline analysis";
  switch (instance.mAnalyzerStage.load())
  {
    case 5:
      return instance.mReferenceInvalid ? "BalanceEQ ready but reference invalid/missing (band or normalization)"
                                        : "awaiting result publication";
    case 4: return "analyzing bands";
    case 3: return "analyzing high-pass";
    default: break;
  }
  // Read once so the zero test and the 0.5 s test see the same value; 0.3 s gives the
  // insufficient-audio sentence and 2.0 s the whole-track one.
  const double captured = instance.mCapturedSeconds;
  switch (instance.mCaptureReason.load())
  {
    case kReasonNone:
      if (captured == 0.0)
        return "waiting for valid audio above gate";
      return captured < 0.5 ? "insufficient captured audio (<0.5 s)"
                            : "capturing whole track; waiting for transport Stop";
    case kReasonFailed: return CaptureFailureText(instance.mCaptureFailure);
    default: return "capture closed; analysis not ready";
  }
}
}

// The first pending-learn report falls due 5 s after construction.
GroupRegistry::GroupRegistry(Clock::time_point now) : mReportDeadline(now + kReportInterval) {}

// Joining the monitor here keeps it from running a tick while the registry's members are
// destroyed.
GroupRegistry::~GroupRegistry() { stop(); }

void GroupRegistry::registerInstance(InstanceState& instance)
{
  std::lock_guard lock(mMutex);
  // The serial is taken under the mutex, so two instances registering at once never share one.
  instance.mLogID = mNextSerial++;
  mInstances.push_back(&instance);
}

void GroupRegistry::unregisterInstance(InstanceState& instance)
{
  std::lock_guard lock(mMutex);
  // The group is cleared only when no remaining instance maps to it, so its preset and offset
  // record last while any member stays.
  const int group = GroupOf(instance);
  std::erase(mInstances, &instance);
  if (std::ranges::none_of(mInstances, [group](const InstanceState* other) { return GroupOf(*other) == group; }))
    clearGroup(group);
}

void GroupRegistry::clearGroup(int group)
{
  // lastLogged counts are left alone, so the next tick still logs a readiness line when the new
  // counts differ from the last printed ones.
  GroupState& state = groupState(group);
  state.presetKnown = false;
  state.preset = 0;
  state.members = 0;
  state.ready = 0;
  groupOffsets(group) = GroupOffsetRecord{};
}

void GroupRegistry::start()
{
  // A second start while running is ignored; mStop is cleared before the thread exists so an
  // earlier stop cannot end the new loop at once.
  if (mMonitorThread.joinable())
    return;
  {
    std::lock_guard lock(mStopMutex);
    mStop = false;
  }
  mMonitorThread = std::thread(&GroupRegistry::monitorLoop, this);
}

void GroupRegistry::stop()
{
  {
    std::lock_guard lock(mStopMutex);
    // Setting the flag under mStopMutex before notifying means the wait predicate cannot miss it.
    mStop = true;
  }
  mStopCondition.notify_all();
  if (mMonitorThread.joinable())
    mMonitorThread.join();
}

void GroupRegistry::monitorLoop()
{
  std::unique_lock lock(mStopMutex);
  // wait_for returns true only once mStop is set, so each timeout runs one tick; the stop mutex is
  // released during the tick so stop() can set the flag without waiting for the tick to end.
  while (!mStopCondition.wait_for(lock, kTickInterval, [this] { return mStop; }))
  {
    lock.unlock();
    tick(Clock::now());
    lock.lock();
  }
}

void GroupRegistry::tick(Clock::time_point now)
{
  // Lines are collected while mMutex is held and written only after that lock's block ends.
  DeferredLog log;
  {
    std::unique_lock lock(mMutex);
    // A completed reset gave up the mutex while it worked: the list may have changed, so the
    // tick ends there and the instances after it wait for the next one.
    for (std::size_t i = 0; i < mInstances.size(); ++i)
      if (completeReset(*mInstances[i], lock))
        return;

    // Collection runs before the member scan, so a result published here can count towards
    // readiness in the same tick.
    for (InstanceState* instance : mInstances)
      CollectOfflineResult(*instance);

    if (now >= mReportDeadline)
    {
      // The next deadline counts from this tick rather than from the old deadline, so a late tick
      // pushes later reports back.
      mReportDeadline = now + kReportInterval;
      reportPendingLearn(log);
    }

    // Fresh scratch every tick; slot group-1 holds groups 1 to 8.
    std::array<GroupScratch, kNumGroups> scratch{};
    scanMembers(scratch, log);
    for (int group = 1; group <= kNumGroups; ++group)
      passGroup(group, scratch[group - 1], log);
  }
  log.write();
}

bool GroupRegistry::completeReset(InstanceState& instance, std::unique_lock<std::mutex>& registryLock)
{
  // False means nothing was released: no completion was due, or the learn mutex was busy and the
  // completion was postponed for a later tick.
  if (!instance.mResetState.tryBeginCompletion())
    return false;
  // try_to_lock keeps the monitor from blocking on a learn mutex held elsewhere while it still
  // holds the registry mutex.
  std::unique_lock learnLock(instance.mLearnMutex, std::try_to_lock);
  if (!learnLock.owns_lock())
  {
    instance.mResetState.postponeCompletion();
    return false;
  }
  // The destructor unregisters and then waits for mLearnMutex, so the instance outlives this.
  registryLock.unlock();
  // The reset work runs under the learn mutex only; the registry mutex is taken again before
  // returning because the caller's lock expects it held.
  instance.ForgetLearnForReset();
  instance.mResetState.finishCompletion();
  learnLock.unlock();
  registryLock.lock();
  return true;
}

void GroupRegistry::reportPendingLearn(DeferredLog& log)
{
  if (mInstances.empty())
    return;
  const auto pending = std::ranges::count_if(mInstances, [](const InstanceState* i) { return !i->mLearned; });
  log.add("[Stavemark] Pending Learn: %zu/%zu instances not finished (every 5 wall-clock seconds)\n",
          static_cast<std::size_t>(pending), mInstances.size());
  for (InstanceState* instance : mInstances)
  {
    if (instance->mLearned)
      continue;
    const std::uint64_t calls = instance->mProcessCallCount;
    // Unsigned difference of the callback counter since this instance's previous report; the first
    // report counts from zero.
    const std::uint64_t callsSinceReport = calls - instance->mReportedCallCount;
    instance->mReportedCallCount = calls;
    log.add("[Stavemark] Pending track=%s group=%d linked=%s playback=%.2f s captured=%.3f s last_gate=%.1f dBFS "
            "peak transport(last)=%s callbacks_since_report=%llu native=%d candidate_band=%d flat=%.2f LUFS "
            "completion=%s state=%s\n",
            InstanceLabel(*instance).c_str(), instance->mGroupID.load(), "yes", instance->mPlaybackSeconds.load(),
            instance->mCapturedSeconds.load(), instance->mCapturePeakDB.load(),
            instance->mTransportRunning ? "playing" : "not-playing",
            static_cast<unsigned long long>(callsSinceReport), instance->mAnalyzerStage.load(),
            instance->mCandidateBandIndex.load(), instance->mCandidateBandLUFS.load(),
            CaptureCompletionWord(instance->mCaptureReason), PendingStateSentence(*instance));
  }
  log.requestFlush();
}

// Each change flag is consumed with exchange(false), so each setting is handled by exactly one
// tick and a later one waits for the next tick.
void GroupRegistry::scanMembers(std::array<GroupScratch, kNumGroups>& scratch, DeferredLog& log)
{
  for (InstanceState* instance : mInstances)
  {
    if (instance->mStatusChanged.exchange(false))
      AddLearnLine(*instance, log);
    GroupScratch& group = scratch[GroupOf(*instance) - 1];
    if (instance->mGroupChanged.exchange(false))
    {
      // The scratch slot is the instance's new group: the applied mark is dropped, the current
      // gain is requested again and that group is recalculated.
      instance->mGroupApplied = false;
      RequestGain(*instance, instance->mOutputGain.appliedDB);
      group.recalc = true;
    }
    if (instance->mSourceChanged.exchange(false))
      group.sourceChanged = true;
    ++group.members;
    if (IsReady(*instance))
      ++group.ready;
  }
}

void GroupRegistry::passGroup(int group, GroupScratch& scratch, DeferredLog& log)
{
  // A group with no members this tick loses its preset and offsets before the passes run.
  if (scratch.members == 0)
    clearGroup(group);
  passOffsets(group);
  const bool presetChanged = passPreset(group, log);
  if (presetChanged)
    scratch.recalc = true;
  // A preset or source change sends every member of the group to 0 dB before the recalculation.
  if (presetChanged || scratch.sourceChanged)
    returnToUnity(group);
  if (scratch.sourceChanged)
  {
    log.add("[Stavemark] group %d: track source changed (name/manual); recalculating automatically\n", group);
    scratch.recalc = true;
  }

  GroupState& state = groupState(group);
  state.members = scratch.members;
  state.ready = scratch.ready;
  // The readiness line reports changed counts only; a due recalculation applies regardless.
  if (scratch.members != state.lastLoggedMembers || scratch.ready != state.lastLoggedReady)
  {
    const bool allLearned = scratch.members > 0 && scratch.ready == scratch.members;
    log.add("[Stavemark] group %d readiness: %d/%d instances%s\n", group, static_cast<int>(scratch.ready),
            static_cast<int>(scratch.members), allLearned ? " (all learned; auto-applying)" : "");
    state.lastLoggedMembers = scratch.members;
    state.lastLoggedReady = scratch.ready;
    scratch.recalc = true;
  }
  // Gains change only when something asked for a recalculation and every member of a non-empty
  // group is ready; three members with two ready just wait.
  if (!scratch.recalc || scratch.members == 0 || scratch.ready != scratch.members)
    return;
  if (!autoApply(group, log))
    log.add("[Stavemark] auto-apply group=%d: invalid snapshot; no gain changed\n", group);
}

bool GroupRegistry::passPreset(int group, DeferredLog& log)
{
  GroupState& state = groupState(group);
  bool presetChanged = false;
  for (InstanceState* instance : mInstances)
  {
    if (GroupOf(*instance) != group)
      continue;
    // With no known preset, the first member in registration order supplies it, clamped to 0..8.
    if (!state.presetKnown)
    {
      state.preset = static_cast<std::uint32_t>(std::clamp(instance->mGroupPreset.load(), 0, kNumGroupPresets - 1));
      state.presetKnown = true;
    }
    // Requests are consumed from every member; when several differ, the last in registration order
    // wins, and -1 means none.
    const int request = instance->mPresetRequest.exchange(-1);
    if (request >= 0)
    {
      // Requests are non-negative here, so only the top needs capping: 12 becomes the last preset.
      const auto preset = static_cast<std::uint32_t>(std::min(request, kNumGroupPresets - 1));
      presetChanged |= preset != state.preset;
      state.preset = preset;
    }
  }
  for (InstanceState* instance : mInstances)
  {
    if (GroupOf(*instance) != group)
      continue;
    // Each member's mirror is set to the group preset. A member whose mirror differed is flagged,
    // but it counts as a change only if a group gain was applied to it, so a newly joined
    // unapplied member does not force unity.
    if (instance->mGroupPreset.exchange(static_cast<int>(state.preset)) != static_cast<int>(state.preset))
    {
      instance->mGroupPresetChanged = true;
      presetChanged |= instance->mGroupApplied.load();
    }
  }
  if (presetChanged)
    log.add("[Stavemark] group %d preset=%s; gains reset to unity, recalculating automatically\n", group,
            GroupPresetName(state.preset));
  return presetChanged;
}

void GroupRegistry::returnToUnity(int group)
{
  for (InstanceState* instance : mInstances)
  {
    if (GroupOf(*instance) != group)
      continue;
    // Dropping the applied mark before the 0 dB request keeps the member from counting as applied
    // at unity.
    instance->mGroupApplied = false;
    RequestGain(*instance, 0.0);
  }
}

namespace
{
// The registry of this process: read without a lock, created and freed under the mutex.
std::mutex gRegistryMutex;
std::atomic<GroupRegistry*> gRegistry{nullptr};
} // namespace

void GroupRegistry::destroyAtExit()
{
  const std::lock_guard lock(gRegistryMutex);
  GroupRegistry* registry = gRegistry.load();
  if (!registry)
    return;
  registry->stop();
  const std::lock_guard instancesLock(registry->mMutex);
  // Swapping with an empty vector frees the list's storage, not just its elements.
  std::vector<InstanceState*>().swap(registry->mInstances);
}

bool GroupRegistry::releaseIfUnused()
{
  const std::lock_guard lock(gRegistryMutex);
  GroupRegistry* registry = gRegistry.load();
  if (!registry)
    return true;
  {
    const std::lock_guard instancesLock(registry->mMutex);
    if (!registry->mInstances.empty())
      return false;
  }
  // The pointer is cleared before the delete, so a GetGroupRegistry waiting on gRegistryMutex
  // builds a new registry; the destructor stops the monitor.
  gRegistry.store(nullptr);
  delete registry;
  return true;
}

GroupRegistry& GetGroupRegistry()
{
  // The acquire load pairs with the release store below, so a registry found here is fully
  // constructed; the check under the mutex keeps two callers from both creating one.
  if (GroupRegistry* registry = gRegistry.load(std::memory_order_acquire))
    return *registry;
  const std::lock_guard lock(gRegistryMutex);
  if (GroupRegistry* registry = gRegistry.load())
    return *registry;
  // A monitor thread that fails to start leaves no registry behind, and the next call retries.
  auto created = std::make_unique<GroupRegistry>();
  created->start();
  // Not freed at exit: a plug-in torn down after the exit handlers ran may still unregister.
  [[maybe_unused]] static const int exitHandler = std::atexit(&GroupRegistry::destroyAtExit);
  gRegistry.store(created.get(), std::memory_order_release);
  return *created.release();
}

void RequestGain(InstanceState& instance, double gainDB)
{
  // Skips only when the same gain is applied, settled and not pending; otherwise the settled flag
  // is cleared before the new request is handed over.
  if (instance.mGainSettled && !instance.mOutputGain.pending && instance.mOutputGain.appliedDB == gainDB)
    return;
  instance.mGainSettled = false;
  instance.mOutputGain.appliedDB = gainDB;
  instance.mOutputGain.request(gainDB);
}
