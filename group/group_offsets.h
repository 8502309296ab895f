#pragma once

#include <array>
#include <cstdint>

#include "analysis/source_classes.h"

// How far a source offset may move a member's gain either way.
inline constexpr double kSourceOffsetLimitDB = 12.0;

// The source offsets a group shares, seeded from one member and changed by any member's edits.
struct GroupOffsetRecord
{
  std::array<double, kNumSources> offsets{};  // dB by ESource, finite and within -12..+12 once written
  bool seeded = false;
  bool edited = false;           // a member edited an offset since seeding
  std::uint64_t ownerSerial = 0;  // serial of the member whose offsets seeded the record
};

// A stored or edited offset as it may take effect: limited to -12..+12 dB, 0 when not finite.
double ClampSourceOffsetDB(double offsetDB);

// Seeds an empty record with the candidates. A seeded record only takes offsets restored from
// the host state of the member that seeded it, and only while nobody has edited an offset.
// Returns whether any offset of the record changed.
bool ClampGroupOffsets(GroupOffsetRecord& record, const std::array<double, kNumSources>& candidates,
                       std::uint64_t serial, bool restored);
