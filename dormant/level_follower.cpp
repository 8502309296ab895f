/*
 * Turns milliseconds at a sample rate into a one-pole smoothing coefficient.
 */
#include "dormant/level_follower.h"

#include <cmath>

double OnePoleCoefficient(double rate, double ms)
{
  if (!(rate > 0.0) || !(ms > 0.0))
    return 0.0;
  return std::exp(-1.0 / (0.001 * ms * rate));
}
