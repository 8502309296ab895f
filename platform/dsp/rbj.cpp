#include "platform/dsp/rbj.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Dsp::RBJ::Design
{

namespace
{

// The angle and its sine and cosine for a frequency kept inside (0, rate / 2).
struct Angle
{
  double cs;
  double sn;
  double w0;
};

Angle AngleOf(const Params& p)
{
  const double rate = p[0] > 0.0 ? p[0] : 44100.0;
  const double w0 = 2.0 * std::numbers::pi * std::clamp(p[1] / rate, 1e-9, 0.5 - 1e-9);
  return Angle{std::cos(w0), std::sin(w0), w0};
}

double AlphaFromQ(const Angle& a, double q)
{
  return a.sn / (2.0 * std::max(q, 1e-9));
}

// Near Nyquist w0 / sin(w0) grows without bound and the sinh would overflow to a NaN design.
// An argument of 20 already stands for a band far wider than the spectrum, so it is the most
// the term is given.
constexpr double kMaxBandwidthArgument = 20.0;

double AlphaFromOctaves(const Angle& a, double octaves)
{
  const double argument = std::numbers::ln2 / 2.0 * octaves * a.w0 / a.sn;
  return a.sn * std::sinh(std::min(argument, kMaxBandwidthArgument));
}

void SetSection(Cascade& cascade, double b0, double b1, double b2, double a0, double a1, double a2)
{
  cascade.numStages = 1;
  cascade.stages[0] = Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

constexpr double kMinShelfInverseQSquared = 1.0 / (8.0 * 8.0);

// The low shelf (side 1), or the high shelf (side -1) as its mirror about a quarter of the rate.
void DesignShelf(const Params& p, Cascade& cascade, double side)
{
  const Angle a = AngleOf(p);
  const double A = std::pow(10.0, p[2] / 40.0);
  const double slope = std::max(p[3], 1e-9);
  // The root is 1/Q of the shelf; past the slope where it reaches 0 the poles would sit on the
  // unit circle. Holding the shelf's Q at 8 (the band's highest) limits the slope to the largest
  // that keeps the design stable for this gain.
  const double inverseQSquared =
      std::max((A + 1 / A) * (1 / slope - 1) + 2, kMinShelfInverseQSquared);
  const double al = a.sn / 2 * std::sqrt(inverseQSquared);
  const double sq = 2 * std::sqrt(A) * al;
  const double c = side * a.cs;
  SetSection(cascade, A * ((A + 1) - (A - 1) * c + sq), side * 2 * A * ((A - 1) - (A + 1) * c),
             A * ((A + 1) - (A - 1) * c - sq), (A + 1) + (A - 1) * c + sq,
             side * -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - sq);
}

} // namespace

void LowPass::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double al = AlphaFromQ(a, p[2]);
  SetSection(cascade, (1 - a.cs) / 2, 1 - a.cs, (1 - a.cs) / 2, 1 + al, -2 * a.cs, 1 - al);
}

void HighPass::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double al = AlphaFromQ(a, p[2]);
  SetSection(cascade, (1 + a.cs) / 2, -(1 + a.cs), (1 + a.cs) / 2, 1 + al, -2 * a.cs, 1 - al);
}

void BandPass2::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double al = AlphaFromOctaves(a, p[2]);
  SetSection(cascade, al, 0, -al, 1 + al, -2 * a.cs, 1 - al);
}

void BandStop::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double al = AlphaFromOctaves(a, p[2]);
  SetSection(cascade, 1, -2 * a.cs, 1, 1 + al, -2 * a.cs, 1 - al);
}

void LowShelf::design(const Params& p, Cascade& cascade)
{
  DesignShelf(p, cascade, 1.0);
}

void HighShelf::design(const Params& p, Cascade& cascade)
{
  DesignShelf(p, cascade, -1.0);
}

void BandShelf::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double A = std::pow(10.0, p[2] / 40.0);
  const double al = AlphaFromOctaves(a, p[3]);
  SetSection(cascade, 1 + al * A, -2 * a.cs, 1 - al * A, 1 + al / A, -2 * a.cs, 1 - al / A);
}

void AllPass::design(const Params& p, Cascade& cascade)
{
  const Angle a = AngleOf(p);
  const double al = AlphaFromQ(a, p[2]);
  SetSection(cascade, 1 - al, -2 * a.cs, 1 + al, 1 + al, -2 * a.cs, 1 - al);
}

} // namespace Dsp::RBJ::Design
