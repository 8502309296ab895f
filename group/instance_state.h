#pragma once

#include "plugin/brimel_stavemark.h"

#include <algorithm>

// How the registry reads an instance's group and learn state; every read is atomic.

inline constexpr int kFirstGroup = 1;
inline constexpr int kLastGroup = 8;

inline int GroupOf(const BrimelStavemark& instance)
{
  return std::clamp(instance.mGroupID.load(), kFirstGroup, kLastGroup);
}

// A learn reset is under way: requested, waiting for its completion or completing.
inline bool IsResetting(const BrimelStavemark& instance)
{
  return instance.mResetState.isResetting();
}

// Holds a result and is not armed for a new learn.
inline bool HasLearned(const BrimelStavemark& instance) { return instance.mLearned && !instance.mLearnArmed; }

// Counts towards its group's readiness: learned, no reset, and the result still matches the
// track type.
inline bool IsReady(const BrimelStavemark& instance)
{
  return !IsResetting(instance) && HasLearned(instance) && !instance.mTrackTypeChanged;
}
