#include "analysis/rbj_biquad.h"

#include "analysis/rbj_biquad_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace RBJ
{
namespace
{
// Common terms of the cookbook formulas. A design at or above half the rate would be
// unstable, so it is moved just below it.
struct Terms
{
  double cosW0;
  double sinW0;
  double alpha;
  double amplitude;
};

Terms termsOf(const Design& design)
{
  const double rate = static_cast<double>(design.sampleRate);
  double frequency = static_cast<double>(design.frequency);
  if (frequency >= rate * 0.5)
    frequency = rate * 0.49;
  const double w0 = 2.0 * std::numbers::pi * frequency / rate;
  const double sinW0 = std::sin(w0);
  return {std::cos(w0), sinW0, sinW0 / (2.0 * design.q), std::pow(10.0, design.gainDB / 40.0)};
}

Coefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double shelfBeta(const Design& design, const Terms& t)
{
  return std::sqrt(t.amplitude) * t.sinW0 / std::clamp(design.q, 0.1, 10.0);
}

// One Direct Form I step. The newest output enters last, so the recursion from one output to
// the next is a single multiply and subtract.
inline double step(const Coefficients& c, History& h, double x)
{
  const double y = ((c.b0 * x + c.b1 * h.x1) + (c.b2 * h.x2 - c.a2 * h.y2)) - c.a1 * h.y1;
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}
} // namespace

void BiquadFilter::process(double* samples, int frames)
{
  if (frames <= 0)
    return;
  if (passesUnchanged())
    return passThrough(samples, frames);
  const Coefficients c = mCoefficients;
  History h = mHistory;
  for (int i = 0; i < frames; ++i)
    samples[i] = step(c, h, samples[i]);
  mHistory = h;
}

void BiquadFilter::processPair(BiquadFilter& first, double* firstSamples, BiquadFilter& second,
                               double* secondSamples, int frames)
{
  if (frames <= 0)
    return;
  if (first.passesUnchanged() || second.passesUnchanged())
  {
    first.process(firstSamples, frames);
    second.process(secondSamples, frames);
    return;
  }
  // One lane per filter: each lane computes exactly what step() computes.
  using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
  const Coefficients& c1 = first.mCoefficients;
  const Coefficients& c2 = second.mCoefficients;
  const Lanes b0{c1.b0, c2.b0}, b1{c1.b1, c2.b1}, b2{c1.b2, c2.b2}, a1{c1.a1, c2.a1},
      a2{c1.a2, c2.a2};
  const History& h1 = first.mHistory;
  const History& h2 = second.mHistory;
  Lanes x1{h1.x1, h2.x1}, x2{h1.x2, h2.x2}, y1{h1.y1, h2.y1}, y2{h1.y2, h2.y2};
  for (int i = 0; i < frames; ++i)
  {
    const Lanes x{firstSamples[i], secondSamples[i]};
    const Lanes y = ((b0 * x + b1 * x1) + (b2 * x2 - a2 * y2)) - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    firstSamples[i] = y[0];
    secondSamples[i] = y[1];
  }
  first.mHistory = {x1[0], x2[0], y1[0], y2[0]};
  second.mHistory = {x1[1], x2[1], y1[1], y2[1]};
}

void BiquadFilter::processPairs(BiquadFilter* const* firsts, BiquadFilter* const* seconds,
                                int stages, double* firstSamples, double* secondSamples, int frames)
{
  // Below two frames, or with a pair of which only one passes audio unchanged, stage by stage.
  bool mixed = false;
  for (int s = 0; s < stages; ++s)
    mixed = mixed || firsts[s]->passesUnchanged() != seconds[s]->passesUnchanged();
  if (frames < 2 || mixed)
  {
    for (int s = 0; s < stages; ++s)
      processPair(*firsts[s], firstSamples, *seconds[s], secondSamples, frames);
    return;
  }
  for (int s = 0; s < stages;)
  {
    // A pair passing audio unchanged stays out of the chain; it remembers the output of the
    // stages before it.
    chain::Stages running;
    std::array<int, chain::kMaxStages> runningIndex{}, passingIndex{}, passingAfter{};
    int runningCount = 0, passingCount = 0;
    // The input, as the history of a stage that passed it unchanged.
    const double firstLast = firstSamples[frames - 1], firstBefore = firstSamples[frames - 2];
    const double secondLast = secondSamples[frames - 1], secondBefore = secondSamples[frames - 2];
    const History firstInput{firstLast, firstBefore, firstLast, firstBefore};
    const History secondInput{secondLast, secondBefore, secondLast, secondBefore};
    for (; s < stages && runningCount < chain::kMaxStages && passingCount < chain::kMaxStages; ++s)
    {
      if (firsts[s]->passesUnchanged())
      {
        passingIndex[static_cast<std::size_t>(passingCount)] = s;
        passingAfter[static_cast<std::size_t>(passingCount++)] = runningCount;
        continue;
      }
      runningIndex[static_cast<std::size_t>(runningCount)] = s;
      running[static_cast<std::size_t>(runningCount++)] = {
          firsts[s]->mCoefficients, seconds[s]->mCoefficients, firsts[s]->mHistory,
          seconds[s]->mHistory};
    }
    chain::run(running, runningCount, firstSamples, secondSamples, frames);
    for (int k = 0; k < runningCount; ++k)
    {
      const chain::Stage& t = running[static_cast<std::size_t>(k)];
      const int r = runningIndex[static_cast<std::size_t>(k)];
      firsts[r]->mHistory = t.firstHistory;
      seconds[r]->mHistory = t.secondHistory;
    }
    for (int p = 0; p < passingCount; ++p)
    {
      const int before = passingAfter[static_cast<std::size_t>(p)];
      const chain::Stage* feeding =
          before > 0 ? &running[static_cast<std::size_t>(before - 1)] : nullptr;
      const History& f = feeding ? feeding->firstHistory : firstInput;
      const History& g = feeding ? feeding->secondHistory : secondInput;
      const int u = passingIndex[static_cast<std::size_t>(p)];
      firsts[u]->mHistory = {f.y1, f.y2, f.y1, f.y2};
      seconds[u]->mHistory = {g.y1, g.y2, g.y1, g.y2};
    }
  }
}

// The output equals the input; only the history moves.
void BiquadFilter::passThrough(const double* samples, int frames)
{
  mHistory.x2 = frames > 1 ? samples[frames - 2] : mHistory.x1;
  mHistory.x1 = samples[frames - 1];
  mHistory.y1 = mHistory.x1;
  mHistory.y2 = mHistory.x2;
}

// A unity filter (b0 = 1, b1 = a1, b2 = a2) whose history matches passes audio unchanged, and
// is not run through step(), whose rounding would otherwise disturb the audio slightly.
bool BiquadFilter::passesUnchanged() const
{
  const Coefficients& c = mCoefficients;
  const History& h = mHistory;
  return c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2 && h.x1 == h.y1 && h.x2 == h.y2 &&
         std::isfinite(h.x1) && std::isfinite(h.x2);
}

Coefficients LowPass::design(const Design& design)
{
  const Terms t = termsOf(design);
  const double c = t.cosW0;
  return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + t.alpha, -2 * c, 1 - t.alpha);
}

Coefficients HighPass::design(const Design& design)
{
  const Terms t = termsOf(design);
  const double c = t.cosW0;
  return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + t.alpha, -2 * c, 1 - t.alpha);
}

Coefficients BandPass::design(const Design& design)
{
  const Terms t = termsOf(design);
  return normalised(t.sinW0 / 2, 0.0, -t.sinW0 / 2, 1 + t.alpha, -2 * t.cosW0, 1 - t.alpha);
}

Coefficients PeakingEQ::design(const Design& design)
{
  const Terms t = termsOf(design);
  const double a = t.amplitude;
  return normalised(1 + t.alpha * a, -2 * t.cosW0, 1 - t.alpha * a, 1 + t.alpha / a, -2 * t.cosW0,
                    1 - t.alpha / a);
}

Coefficients LowShelf::design(const Design& design)
{
  const Terms t = termsOf(design);
  const double a = t.amplitude;
  const double c = t.cosW0;
  const double beta = shelfBeta(design, t);
  return normalised(a * ((a + 1) - (a - 1) * c + beta), 2 * a * ((a - 1) - (a + 1) * c),
                    a * ((a + 1) - (a - 1) * c - beta), (a + 1) + (a - 1) * c + beta,
                    -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - beta);
}

Coefficients HighShelf::design(const Design& design)
{
  const Terms t = termsOf(design);
  const double a = t.amplitude;
  const double c = t.cosW0;
  const double beta = shelfBeta(design, t);
  return normalised(a * ((a + 1) + (a - 1) * c + beta), -2 * a * ((a - 1) + (a + 1) * c),
                    a * ((a + 1) + (a - 1) * c - beta), (a + 1) - (a - 1) * c + beta,
                    2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
}
} // namespace RBJ
