#pragma once

#include "analysis/source_classes.h"
#include "group/group_types.h"

// Parameter indices; the value lists that give parameter values their meaning sit with the
// lowest folder that reads them.

enum EParams
{
  kOutputGain = 0,
  kBypass,
  kGroupPreset,
  kReserved3,
  kReserved4,
  kReserved5,
  kGroupID,
  kReserved7,
  kReserved8,
  kTrackType,
  kLearnThreshold,
  kOffsetType,
  kSourceOffset0,
  kSourceOffset11 = kSourceOffset0 + 11,
  kNumParams
};
