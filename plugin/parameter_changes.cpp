#include <algorithm>
#include <cmath>

#include "plugin/brimel_stavemark.h"

namespace
{

constexpr double kOffsetLimitDB = 12.0;
constexpr std::uint32_t kAllOffsetsMask = (1u << kNumSources) - 1;

double LimitOffset(double offsetDB)
{
  return std::isfinite(offsetDB) ? std::clamp(offsetDB, -kOffsetLimitDB, kOffsetLimitDB) : 0.0;
}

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
    const double offsetDB = LimitOffset(GetParam(paramIdx)->Value());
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
      mOutputGainLinear = 1.0;
      mAppliedGainDB = 0.0;
    }
    else
    {
      mOutputGainLinear = std::exp(param.Value() * kDBToLinear);
      mAppliedGainDB = param.Value();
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
    mPendingGainApply = false;
    mOutputGainLinear = 1.0;
    mAppliedGainDB = 0.0;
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
    mOutputGainLinear = 1.0;
    mAppliedGainDB = 0.0;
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
    const double offsetDB = LimitOffset(GetParam(kSourceOffset0 + index)->Value());
    SetParamValue(kSourceOffset0 + index, offsetDB);
    mRestoredSourceOffsets[index] = offsetDB;
    mAppliedSourceOffsets[index] = offsetDB;
  }
  mOffsetPushMask = kAllOffsetsMask;
  mAppliedOffsetsGroup = mGroupID.load();
  mRestoredOffsetsPending = true;
}
