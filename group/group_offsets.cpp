/*
 * Limits source offsets to ±12 dB and seeds a group's shared offset record from one member's
 * candidates, turning away later candidates unless they are the seeding member's own restore
 * before any edit.
 */
#include "group/group_offsets.h"

#include <algorithm>
#include <cmath>

double ClampSourceOffsetDB(double offsetDB)
{
  // NaN or infinity gives 0; otherwise the value is limited, so 20 gives 12 and -15 gives -12.
  return std::isfinite(offsetDB) ? std::clamp(offsetDB, -kSourceOffsetLimitDB, kSourceOffsetLimitDB) : 0.0;
}

bool ClampGroupOffsets(GroupOffsetRecord& record, const std::array<double, kNumSources>& candidates,
                       std::uint64_t serial, bool restored)
{
  if (record.seeded && (!restored || record.ownerSerial != serial || record.edited))
    return false;
  bool changed = false;
  for (std::size_t i = 0; i < candidates.size(); ++i)
  {
    const double offset = ClampSourceOffsetDB(candidates[i]);
    // Every slot is written, but only a real difference marks the record changed.
    changed |= offset != record.offsets[i];
    record.offsets[i] = offset;
  }
  record.seeded = true;
  record.ownerSerial = serial;
  return changed;
}
