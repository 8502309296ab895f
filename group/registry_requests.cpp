// What the editor and the host state ask of the registry: status records, learn resets and
// track types. All of it runs on the host's main thread.
#include "group/group_registry.h"
#include "group/instance_state.h"

#include <algorithm>
#include <iterator>
#include <mutex>

// Appends one record per registered instance after any records that statuses already holds. All of
// it runs under mMutex, so the set of instances cannot change during the loop.
void GroupRegistry::collectStatuses(std::vector<InstanceStatus>& statuses, const InstanceState*)
{
  std::lock_guard lock(mMutex);
  // Reserving first means the emplace_back calls in the loop never reallocate.
  statuses.reserve(statuses.size() + mInstances.size());
  for (InstanceState* instance : mInstances)
    BuildInstanceStatus(*instance, statuses.emplace_back());
}

// Returns how many instances were reset, 0 when none matched, or -1 when any target is already
// resetting; in those last two cases nothing is changed. With instance given, only that instance
// is reset, and only if it is still registered; otherwise every instance of group is reset, with
// group clamped to kFirstGroup..kLastGroup.
int GroupRegistry::resetLearn(int group, InstanceState* instance)
{
  // Log lines are gathered while the lock is held and are written only after its scope ends, so
  // writing never happens under mMutex.
  DeferredLog log;
  std::vector<InstanceState*> targets;
  {
    std::lock_guard lock(mMutex);
    int logGroup = std::clamp(group, kFirstGroup, kLastGroup);
    if (instance != nullptr)
    {
      if (std::ranges::find(mInstances, instance) != mInstances.end())
        targets.push_back(instance);
    }
    else
      std::ranges::copy_if(mInstances, std::back_inserter(targets),
                           [logGroup](const InstanceState* i) { return GroupOf(*i) == logGroup; });
    if (targets.empty())
      return 0;
    // A single-instance reset selects its target without the group argument, so its log line names
    // the instance's own group instead.
    if (instance != nullptr)
      logGroup = GroupOf(*instance);
    // All or nothing: if one target is mid-reset, the whole request is refused before any state is
    // touched.
    if (std::ranges::any_of(targets, [](const InstanceState* t) { return IsResetting(*t); }))
      return -1;

    for (InstanceState* target : targets)
    {
      // Moves the handshake to kRequested, or to kRequestedDuringSection while a section runs. The
      // flags cleared below drop the learned result and any pending restore.
      target->mResetState.request();
      target->mLearned = false;
      target->mRestorePending = false;
      target->mGroupApplied = false;
      target->mGainSettled = false;
      target->mLearnStoppedByUser = false;
      RequestGain(*target, 0.0);
      target->mSnapshotRequested = true;
    }
    if (instance != nullptr)
      log.add("[Stavemark] Reset This Instance %s group=%d: clear only this analysis and re-learn at unity; peers "
              "retained\n",
              InstanceLabel(*instance).c_str(), logGroup);
    else
      log.add("[Stavemark] Reset Group Learn group=%d: %zu instances; clear analysis and re-learn at unity\n",
              logGroup, targets.size());
    log.requestFlush();
  }
  log.write();
  return static_cast<int>(targets.size());
}

bool GroupRegistry::setInstanceTrackType(int serial, std::uint32_t trackType)
{
  // Serials are matched against positive log IDs. A trackType at or past kNumTrackTypes is refused
  // before the lock is taken.
  if (serial <= 0 || trackType >= kNumTrackTypes)
    return false;
  std::lock_guard lock(mMutex);
  const auto found = std::ranges::find_if(
    mInstances, [serial](const InstanceState* i) { return i->mLogID == static_cast<std::uint64_t>(serial); });
  if (found == mInstances.end())
    return false;
  InstanceState& instance = **found;
  // The type is only stored as pending, and only while the instance defers offset edits and is not
  // resetting. False tells the caller that nothing was stored.
  if (IsResetting(instance) || !instance.mDeferOffsetEdits)
    return false;
  instance.mPendingTrackType = static_cast<int>(trackType);
  return true;
}
