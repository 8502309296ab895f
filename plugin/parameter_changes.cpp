/*
 * Routes each parameter change to a handler that updates the state the audio block, the group
 * monitor and the editor read. Offset edits either go to the group's merge through a dirty mask or
 * take effect directly. Preset, group and track-type changes raise flags that other threads
 * consume later. ClampSourceOffsets is the restore path: it brings all offsets into force at once
 * and marks each of them to be pushed.
 */
#include <algorithm>
#include <cmath>

#include "group/group_offsets.h"
#include "plugin/brimel_stavemark.h"
#include "plugin/parameter_table.h"

namespace
{

// One bit per source, bits 0 to kNumSources-1; 12 sources give 0xFFF.
constexpr std::uint32_t kAllOffsetsMask = (1u << kNumSources) - 1;

bool IsOffsetParam(int paramIdx)
{
  return paramIdx >= kSourceOffset0 && paramIdx <= kSourceOffset11;
}

} // namespace

void BrimelStavemark::OnParamChange(int paramIdx, iplug::EParamSource source, int /*sampleOffset*/)
{
  // Any change that can move the target gain clears the settled flag at once; the audio block
  // raises it again only once the glide arrives.
  if (paramIdx == kOutputGain || paramIdx == kGroupPreset || paramIdx == kGroupID ||
      paramIdx == kTrackType)
    mGainSettled = false;

  if (IsOffsetParam(paramIdx))
  {
    // A change whose source is a reset is not treated as an offset edit.
    if (source != iplug::kReset)
      OnSourceOffsetChange(paramIdx - kSourceOffset0);
    return;
  }
  if (IsReservedParam(paramIdx))
  {
    // Reserved parameters snap back to their table default, whatever value arrives.
    SetParamValue(paramIdx, kParamTable[paramIdx].defaultValue);
    return;
  }
  switch (paramIdx)
  {
  case kOutputGain: OnOutputGainChange(); break;
  case kBypass: SetBypassed(GetParam(kBypass)->Bool()); break;
  case kGroupPreset: OnGroupPresetChange(); break;
  case kGroupID: OnGroupIDChange(); break;
  case kTrackType: OnTrackTypeChange(); break;
  case kLearnThreshold: mLearnThresholdDB = GetParam(kLearnThreshold)->Value(); break;
  default: break;  // "Offset Type" only selects which offset the editor shows.
  }
}

void BrimelStavemark::OnSourceOffsetChange(int index)
{
  const double offsetDB = ClampSourceOffsetDB(GetParam(kSourceOffset0 + index)->Value());
  mSourceOffsets[index] = offsetDB;
  // The group monitor merges the edit and hands the group's value back.
  if (mDeferOffsetEdits)
    mOffsetDirtyMask.fetch_or(1u << index);
  else
    mAppliedSourceOffsets[index] = offsetDB;
}

void BrimelStavemark::OnOutputGainChange()
{
  // Pinned at unity until a result is learned or the group's gain applied.
  if (!mGroupApplied && !mLearned)
  {
    SetParamValue(kOutputGain, 0.0);
    mOutputGain.returnToUnity();
  }
  else
    mOutputGain.apply(GetParam(kOutputGain)->Value());
}

void BrimelStavemark::OnGroupPresetChange()
{
  const int preset = GetParam(kGroupPreset)->Int();
  // exchange hands back the old value, so setting the same preset again is a no-op and the gain
  // already applied stays.
  if (mGroupPreset.exchange(preset) == preset)
    return;
  mGroupApplied = false;
  mOutputGain.pending = false;
  mOutputGain.returnToUnity();
  mPresetRequest = preset;
}

void BrimelStavemark::OnGroupIDChange()
{
  const int group = GetParam(kGroupID)->Int();
  if (mGroupID.exchange(group) == group)
    return;
  // A new group drops the pending preset request, the offset edits and the restored offsets, which
  // all belonged to the old group.
  mPresetRequest = -1;
  mOffsetDirtyMask = 0;
  mRestoredOffsetsPending = false;
  mGroupApplied = false;
  mOutputGain.returnToUnity();
  mGroupChanged = true;
}

void BrimelStavemark::OnTrackTypeChange()
{
  // A value the user sets overrides a pending registry request.
  mPendingTrackType = -1;
  // The flag is raised only when the value actually changed, so repeating the same track type
  // leaves the engine alone.
  const int trackType = GetParam(kTrackType)->Int();
  if (mTrackType.exchange(trackType) != trackType)
    mTrackTypeChanged = true;
}

void BrimelStavemark::ApplyPendingGroupPreset()
{
  // Read before exchanging: the audio thread calls this every block.
  if (!mGroupPresetChanged.load(std::memory_order_relaxed) || !mGroupPresetChanged.exchange(false))
    return;
  SetParamValue(kGroupPreset, mGroupPreset);
  QueueParameterValueForEditor(kGroupPreset);
}

void BrimelStavemark::ClampSourceOffsets()
{
  // Cleared first: the restored values replace any edit still waiting for the merge.
  mOffsetDirtyMask = 0;
  for (int index = 0; index < kNumSources; ++index)
  {
    const double offsetDB = ClampSourceOffsetDB(GetParam(kSourceOffset0 + index)->Value());
    SetParamValue(kSourceOffset0 + index, offsetDB);
    mRestoredSourceOffsets[index] = offsetDB;
    mAppliedSourceOffsets[index] = offsetDB;
  }
  mOffsetPushMask = kAllOffsetsMask;
  mAppliedOffsetsGroup = mGroupID.load();
  // Raised last, once the offsets and their group are stored.
  mRestoredOffsetsPending = true;
}
