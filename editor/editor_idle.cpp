/*
 * Runs the plugin's idle work. It first applies a track type and source offsets that other code
 * hands over through atomics. Then, only while the editor is open, it refreshes and sends the
 * instance snapshot at most every 250 ms, or sooner when one is requested. It sends the learned
 * notice once for each period in which the instance stays learned.
 */
#include "group/group_registry.h"
#include "platform/webview/page_scripts.h"
#include "plugin/brimel_stavemark.h"

namespace
{

// 250 ms written in nanoseconds, the unit compared against IdleTickTime.
constexpr std::int64_t kSnapshotInterval = 250'000'000; // ns
constexpr char kLearnedNotice[] = "{}";

} // namespace

void BrimelStavemark::OnIdle()
{
  ApplyPendingTrackType();
  ApplyPendingGroupPreset();
  PushChangedOffsetParams();
  if (!mUIOpen)
    return;

  const std::int64_t now = IdleTickTime();
  // exchange reads the request and clears it in one step, so a request made after this point is
  // kept for the next tick.
  const bool requested = mSnapshotRequested.exchange(false);
  if (requested || now >= mNextSnapshotTime)
  {
    mNextSnapshotTime = now + kSnapshotInterval;
    // Statuses are collected outside the lock and then swapped in, so the mutex is held only for
    // the swap.
    std::vector<InstanceStatus> records;
    GetGroupRegistry().collectStatuses(records, this);
    {
      std::lock_guard lock(mSnapshotMutex);
      mStatusRecords.swap(records);
    }
    SendInstanceSnapshot();
  }

  // Resetting the sent flag while not learned lets the next learn send the notice again.
  if (!mLearned)
  {
    mLearnedNoticeSent = false;
    return;
  }
  if (mLearnedNoticeSent)
    return;
  SendArbitraryMsgFromDelegate(iplug::kMsgTagLearn, 2, kLearnedNotice);
  mLearnedNoticeSent = true;
}

void BrimelStavemark::ApplyPendingTrackType()
{
  // -1 means nothing is pending. Taking the value with exchange applies each request at most once.
  const int trackType = mPendingTrackType.exchange(-1);
  if (trackType < 0 || trackType >= kNumTrackTypes)
    return;
  // The value was already taken by the exchange, so a request that arrives during a reset is
  // dropped, not deferred.
  if (mResetState.isResetting())
    return;
  if (GetParam(kTrackType)->Int() == trackType)
    return;
  const double normalized = GetParam(kTrackType)->ToNormalized(trackType);
  // The group's choice, not the user's edit: the host is told of the new value without an
  // edit gesture it would record as automation, and never from a thread other than its own.
  SetParameterFromPlugin(kTrackType, normalized);
  EvaluateEditorScript(iplug::ParameterValueScript(kTrackType, normalized));
  mSnapshotRequested = true;
}

void BrimelStavemark::PushChangedOffsetParams()
{
  // A source is pushed only when its bit is in the mask and not dirty. For example, mask 0b101
  // with dirty 0b100 pushes source 0 only. The dirty source's request is lost because the mask has
  // already been cleared.
  const std::uint32_t mask = mOffsetPushMask.exchange(0);
  const std::uint32_t dirty = mOffsetDirtyMask;
  for (int index = 0; index < kNumSources; ++index)
  {
    const std::uint32_t bit = 1u << index;
    if (!(mask & bit) || (dirty & bit))
      continue;
    const int paramIdx = kSourceOffset0 + index;
    SetParamValue(paramIdx, mAppliedSourceOffsets[index]);
    EvaluateEditorScript(iplug::ParameterValueScript(paramIdx, GetNormalized(paramIdx)));
  }
}
