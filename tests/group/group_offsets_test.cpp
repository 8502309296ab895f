/*
 * Checks ClampGroupOffsets, which merges a member's per-source offset candidates into a group's
 * shared record and returns whether a stored value changed. An unseeded record takes the
 * candidates, capped at 12 dB, with NaN and infinity stored as 0, and the caller becomes its
 * owner. A seeded record is replaced only by its owner's restore made before any edit.
 */
#include "group/group_offsets.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
std::array<double, kNumSources> Offsets(double value)
{
  std::array<double, kNumSources> offsets;
  offsets.fill(value);
  return offsets;
}

GroupOffsetRecord Seeded(std::uint64_t owner, bool edited)
{
  // Every offset is 1.0, so a replacement by -2.0 is easy to spot.
  return GroupOffsetRecord{.offsets = Offsets(1.0), .seeded = true, .edited = edited, .ownerSerial = owner};
}
}

TEST(ClampGroupOffsets, SeedsAnEmptyRecordWithLimitedCandidates)
{
  GroupOffsetRecord record;
  std::array<double, kNumSources> candidates = Offsets(0.0);
  candidates[kSourceKick] = 20.0;
  candidates[kSourceSnare] = -5.0;
  candidates[kSourceBass] = std::numeric_limits<double>::quiet_NaN();
  candidates[kSourceGuitar] = -std::numeric_limits<double>::infinity();

  EXPECT_TRUE(ClampGroupOffsets(record, candidates, 7, false));
  EXPECT_TRUE(record.seeded);
  EXPECT_FALSE(record.edited);
  EXPECT_EQ(record.ownerSerial, 7u);
  EXPECT_EQ(record.offsets[kSourceKick], 12.0);
  EXPECT_EQ(record.offsets[kSourceSnare], -5.0);
  EXPECT_EQ(record.offsets[kSourceBass], 0.0);
  EXPECT_EQ(record.offsets[kSourceGuitar], 0.0);
}

TEST(ClampGroupOffsets, SeedingWithZerosChangesNothingButSeeds)
{
  GroupOffsetRecord record;
  // Seeding with zeros returns false, yet it still marks the record seeded and records the caller
  // as owner.
  EXPECT_FALSE(ClampGroupOffsets(record, Offsets(0.0), 3, false));
  EXPECT_TRUE(record.seeded);
  EXPECT_EQ(record.ownerSerial, 3u);
}

TEST(ClampGroupOffsets, OnlyTheOwnersUneditedRestoreReplacesASeededRecord)
{
  struct Case
  {
    std::string name;
    std::uint64_t serial;
    bool restored;
    bool edited;
    bool replaced;
  };
  const Case cases[] = {
    {"owner's restore before any edit", 4, true, false, true},
    {"owner's offsets that were not restored", 4, false, false, false},
    {"another member's restore", 5, true, false, false},
    {"owner's restore after an edit", 4, true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GroupOffsetRecord record = Seeded(4, c.edited);
    // Only the first row replaces the offsets, and in every row the owner stays 4.
    EXPECT_EQ(ClampGroupOffsets(record, Offsets(-2.0), c.serial, c.restored), c.replaced);
    EXPECT_EQ(record.offsets[kSourceCymbals], c.replaced ? -2.0 : 1.0);
    EXPECT_EQ(record.ownerSerial, 4u);
  }
}
