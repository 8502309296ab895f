/*
 * Feeds GainSettling table-driven idle-tick readings and checks each answer: gains must count as
 * in force only after every lane has completed a whole block since a reading that reached. Each
 * case starts with a fresh GainSettling.
 */
#include "host/gain_settling.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One idle tick's reading: whether every gain read as reached, and each lane's completed blocks
// just before and just after the statuses were read.
struct Reading
{
  bool reached;
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
};

struct SettlingCase
{
  std::string name;
  std::vector<Reading> readings;
  std::vector<bool> inForce; // the answer after each reading
};
} // namespace

TEST(GainSettling, GainsCountAsInForceOnlyAfterAWholeBlockOfEveryLane)
{
  // In the third case the lanes go from 6 after the first reading to 8 and 9 before the second,
  // two or more on, and this must count. In the second case, 6 to 7 is one on, possibly the block
  // that was running during the first reading, and it must not.
  const std::vector<SettlingCase> cases = {
      {"a starved audio thread: two readings without a block between prove nothing",
       {{true, {5, 5}, {5, 5}}, {true, {5, 5}, {5, 5}}, {true, {5, 5}, {5, 5}}},
       {false, false, false}},
      {"a block that was running while the first reading was taken does not count",
       {{true, {5, 5}, {6, 6}}, {true, {7, 7}, {7, 7}}},
       {false, false}},
      {"a whole block of every lane between two readings",
       {{true, {5, 5}, {6, 6}}, {true, {8, 9}, {8, 9}}},
       {false, true}},
      {"one lane behind holds the answer back until it has played",
       {{true, {5, 5}, {5, 5}}, {true, {9, 6}, {9, 6}}, {true, {12, 7}, {12, 7}}},
       {false, false, true}},
      {"a reading that has not reached starts over",
       {{true, {1, 1}, {1, 1}},
        {false, {4, 4}, {4, 4}},
        {true, {5, 5}, {5, 5}},
        {true, {7, 7}, {7, 7}}},
       {false, false, false, true}},
  };
  for (const SettlingCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    GainSettling settling;
    for (std::size_t i = 0; i < c.readings.size(); ++i)
    {
      const Reading& r = c.readings[i];
      EXPECT_EQ(settling.observe(r.reached, r.before, r.after), c.inForce[i]) << "reading " << i;
    }
  }
}
