#include "analysis/rbj_biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
} // namespace

void BiquadFilter::process(double* samples, int frames)
{
  if (frames <= 0)
    return;
  if (passesUnchanged())
  {
    // Same output as the loop below, whose paired terms cancel exactly; only the history moves.
    mX2 = frames > 1 ? samples[frames - 2] : mX1;
    mX1 = samples[frames - 1];
    mY1 = mX1;
    mY2 = mX2;
    return;
  }
  const auto [b0, b1, b2, a1, a2] = mCoefficients;
  double x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
  for (int i = 0; i < frames; ++i)
  {
    const double x = samples[i];
    // Feed-forward and feedback terms paired so that a unity filter is exact.
    const double y = b0 * x + (b1 * x1 - a1 * y1) + (b2 * x2 - a2 * y2);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    samples[i] = y;
  }
  mX1 = x1;
  mX2 = x2;
  mY1 = y1;
  mY2 = y2;
}

bool BiquadFilter::passesUnchanged() const
{
  const Coefficients& c = mCoefficients;
  return c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2 && mX1 == mY1 && mX2 == mY2 &&
         std::isfinite(mX1) && std::isfinite(mX2);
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
