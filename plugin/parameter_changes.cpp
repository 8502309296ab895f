#include <algorithm>
#include <cmath>

#include "group/group_offsets.h"
#include "plugin/brimel_stavemark.h"

namespace
{

constexpr std::uint32_t kAllOffsetsMask = (1u << kNumSources) - 1;

bool IsOffsetParam(int paramIdx)
{
  return paramIdx >= kSourceOffset0 && paramIdx <= kSourceOffset11;
}

} // namespace

void BrimelStavemark::OnParamChange(int paramIdx, iplug::EParamSource source, int /*sampleOffset*/)
{
  if (paramIdx == kOutputGain || paramIdx == kGroupPreset || paramIdx == kGroupID ||
      paramIdx == kTrackType)
    mGainSettled = false;

  if (IsOffsetParam(paramIdx))
  {
    if (source == iplug::kReset)
      return;
    const int index = paramIdx - kSourceOffset0;
    const double offsetDB = ClampSourceOffsetDB(GetParam(paramIdx)->Value());
    mSourceOffsets[index] = offsetDB;
    // The group monitor merges the edit and hands the group's value back.
    if (mDeferOffsetEdits)
      mOffsetDirtyMask.fetch_or(1u << index);
    else
      mAppliedSourceOffsets[index] = offsetDB;
    return;
  }

  const iplug::IParam& param = *GetParam(paramIdx);
  switch (paramIdx)
  {
  case kOutputGain:
    // Pinned at unity until a result is learned or the group's gain applied.
    if (!mGroupApplied && !mLearned)
    {
      SetParamValue(kOutputGain, 0.0);
      mOutputGain.returnToUnity();
    }
    else
    {
      mOutputGain.apply(param.Value());
    }
    break;
  case kBypass:
    SetBypassed(param.Bool());
    break;
  case kGroupPreset:
  {
    const int preset = param.Int();
    if (mGroupPreset.exchange(preset) == preset)
      break;
    mGroupApplied = false;
    mOutputGain.pending = false;
    mOutputGain.returnToUnity();
    mPresetRequest = preset;
    break;
  }
  case kReserved3:
  case kReserved4:
  case kReserved7:
  case kReserved8:
    SetParamValue(paramIdx, 0.0);
    break;
  case kReserved5:
    SetParamValue(paramIdx, 12.0);
    break;
  case kGroupID:
  {
    const int group = param.Int();
    if (mGroupID.exchange(group) == group)
      break;
    mPresetRequest = -1;
    mOffsetDirtyMask = 0;
    mRestoredOffsetsPending = false;
    mGroupApplied = false;
    mOutputGain.returnToUnity();
    mGroupChanged = true;
    break;
  }
  case kTrackType:
  {
    // A value the user sets overrides a pending registry request.
    mPendingTrackType = -1;
    const int trackType = param.Int();
    if (mTrackType.exchange(trackType) != trackType)
      mTrackTypeChanged = true;
    break;
  }
  case kLearnThreshold:
    mLearnThresholdDB = param.Value();
    break;
  default:  // "Offset Type" only selects which offset the editor shows.
    break;
  }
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
  mRestoredOffsetsPending = true;
}
