/*
 * Tests GainSettling's observe with the lanes' block counts and each instance's effective gain.
 * Gains must count as in force only after every lane completes a whole block since a reading that
 * reached, with the gains unchanged across it. ExpectAnswers gives each case a fresh GainSettling
 * and feeds its readings in order, so readings build on each other within a case but not across
 * cases.
 */
#include "host/session/gain_settling.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One idle tick's reading: whether every gain read as reached, each lane's completed blocks
// just before and just after the statuses were read, and each instance's effective gain (dB).
struct Reading
{
  bool reached;
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  // Constant by default, so the answers in the block-count cases rest on the counts alone.
  std::vector<double> gains = {-3.0, -6.0};
};

struct SettlingCase
{
  std::string name;
  std::vector<Reading> readings;
  std::vector<bool> inForce; // the answer after each reading
};
void ExpectAnswers(const std::vector<SettlingCase>& cases)
{
  for (const SettlingCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    GainSettling settling;
    for (std::size_t i = 0; i < c.readings.size(); ++i)
    {
      const Reading& r = c.readings[i];
      // observe takes the gains between reached and the block counts, unlike the order of
      // Reading's members.
      EXPECT_EQ(settling.observe(r.reached, r.gains, r.before, r.after), c.inForce[i])
        << "reading " << i;
    }
  }
}
} // namespace

TEST(GainSettling, GainsCountAsInForceOnlyAfterAWholeBlockOfEveryLane)
{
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
  ExpectAnswers(cases);
}

TEST(GainSettling, GainsCountAsInForceOnlyOnceTheyStandStill)
{
  // A glide's last steps are far below what reads as reached: -6 dB is reached at -6.0005 dB,
  // and the gain still moves by a part in 1e13 before it holds.
  const double gliding = -6.0 + 1e-12;
  // In the second case the gain moves from gliding to -6.0 between the first two readings, so the
  // wait starts over from the second reading's count of 9. The third reading's 12 is a whole block
  // past that with the gains unchanged, so it answers true. In the third case 10 is too close,
  // while 11 is enough.
  const std::vector<SettlingCase> cases = {
      {"a gain still gliding across a whole block is not in force",
       {{true, {5, 5}, {6, 6}, {-3.0, -6.0005}},
        {true, {9, 9}, {9, 9}, {-3.0, gliding}},
        {true, {12, 12}, {12, 12}, {-3.0, -6.0}}},
       {false, false, false}},
      {"the gains in force once they read the same across a whole block",
       {{true, {5, 5}, {6, 6}, {-3.0, gliding}},
        {true, {9, 9}, {9, 9}, {-3.0, -6.0}},
        {true, {12, 12}, {12, 12}, {-3.0, -6.0}}},
       {false, false, true}},
      {"gains that read the same without a whole block between prove nothing",
       {{true, {5, 5}, {6, 6}, {-3.0, gliding}},
        {true, {9, 9}, {9, 9}, {-3.0, -6.0}},
        {true, {10, 10}, {10, 10}, {-3.0, -6.0}},
        {true, {11, 11}, {11, 11}, {-3.0, -6.0}}},
       {false, false, false, true}},
      {"any instance still moving holds every answer back",
       {{true, {5, 5}, {6, 6}, {-3.0 - 1e-13, -6.0}},
        {true, {9, 9}, {9, 9}, {-3.0, -6.0}},
        {true, {12, 12}, {12, 12}, {-3.0, -6.0}}},
       {false, false, true}},
      {"a reading that has not reached forgets the gains seen before it",
       {{true, {5, 5}, {6, 6}, {-3.0, -6.0}},
        {false, {9, 9}, {9, 9}, {-3.0, -6.0}},
        {true, {12, 12}, {12, 12}, {-3.0, -6.0}}},
       {false, false, false}},
  };
  ExpectAnswers(cases);
}
