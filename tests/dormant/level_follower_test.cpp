/*
 * Checks the level follower's coefficients and its one-pole response; a rate, time or both at zero
 * or below give coefficient zero, and the output then follows the input at once.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "dormant/level_follower.h"

TEST(LevelFollower, CoefficientsAndTheirLimits)
{
  struct Case
  {
    int rate;
    double ms;
    double coefficient;
  };
  // At 48000 Hz and 10 ms the time constant is 480 samples, so the coefficient is exp(-1/480).
  for (const Case& c : {Case{48000, 10.0, std::exp(-1.0 / 480.0)}, Case{0, 10.0, 0.0},
                        Case{-48000, -10.0, 0.0}, Case{48000, 0.0, 0.0}, Case{48000, -1.0, 0.0}})
  {
    LevelFollower follower;
    follower.setSampleRate(c.rate);
    follower.setAttack(c.ms);
    follower.setRelease(c.ms);
    EXPECT_DOUBLE_EQ(follower.getAttackCoefficient(), c.coefficient) << c.rate << " " << c.ms;
    EXPECT_DOUBLE_EQ(follower.getReleaseCoefficient(), c.coefficient) << c.rate << " " << c.ms;
  }
}

TEST(LevelFollower, RisesWithTheAttackAndFallsWithTheRelease)
{
  LevelFollower follower;
  follower.setAttackCoefficient(0.5);
  follower.setReleaseCoefficient(0.9);
  // Attack 0.5 moves halfway each rising step, 0 to 0.5 then 0.75; release 0.9 keeps 0.9 of the
  // level on a falling step, 0.675.
  EXPECT_DOUBLE_EQ(follower.process(1.0), 0.5);
  EXPECT_DOUBLE_EQ(follower.process(1.0), 0.75);
  EXPECT_DOUBLE_EQ(follower.process(0.0), 0.675);

  LevelFollower unsmoothed;  // rate 0: follows at once
  unsmoothed.setAttack(5.0);
  EXPECT_EQ(unsmoothed.process(0.3), 0.3);
}
