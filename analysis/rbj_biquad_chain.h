#pragma once

#include "analysis/rbj_biquad.h"

#include <array>

// Kernels that run a chain of stereo biquad stages over a block in place, the first filter of
// each stage on the first channel, the second on the second. Every lane computes exactly what
// BiquadFilter::process computes, so their outputs and histories agree bit for bit.
namespace RBJ::chain
{
struct Stage
{
  Coefficients first;
  Coefficients second;
  History firstHistory;
  History secondHistory;
};

constexpr int kMaxStages = 8;
using Stages = std::array<Stage, kMaxStages>;

// One vector of two lanes per stage, the stages one after the other for each frame.
void runPairs(Stages& stages, int count, double* first, double* second, int frames);

// Whether runQuads may run here (see avx2VectorsFit).
bool quadsFit();
// Two stages per vector of four lanes, the upper stage working two frames behind the lower one,
// so that its input is already at hand. Only where quadsFit().
void runQuads(Stages& stages, int count, double* first, double* second, int frames);

// The quads where they fit, the pairs elsewhere.
void run(Stages& stages, int count, double* first, double* second, int frames);
} // namespace RBJ::chain
