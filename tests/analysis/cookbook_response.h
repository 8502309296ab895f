/*
 * Builds reference biquad coefficients for tests and measures their response. cookbook normalises
 * the formulas for each filter type from rate, f0, Q and gain. magnitudeAt evaluates any
 * coefficient set at one frequency, so a band can be checked against both the formulas and their
 * gain at f0.
 */
#pragma once

#include "analysis/filter_band.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

// The cookbook biquads and their frequency response, written out independently of the filters
// under test.
namespace cookbook_response
{
constexpr double kPi = std::numbers::pi;

// The cookbook formulas written out independently, in long double, before normalisation.
inline RBJ::Coefficients cookbook(int type, double rate, double f0, double q, double gainDB)
{
  const long double w0 = 2.0L * kPi * f0 / rate;
  const long double cs = std::cos(w0), sn = std::sin(w0);
  const long double alpha = sn / (2.0L * q);
  // a is the square root of the linear gain: 6 dB gives 10^(6/40) ≈ 1.413, and a peak reaches a² ≈
  // 1.995 at f0.
  const long double a = std::pow(10.0L, gainDB / 40.0L);
  // Unlike alpha, the shelf term clamps Q to 0.1..10, so a shelf asked for Q 40 is designed as Q
  // 10.
  const long double shelfTerm = 2.0L * std::sqrt(a) * sn / (2.0L * std::clamp(q, 0.1, 10.0));
  long double b[3], den[3];
  switch (type)
  {
  case kLowPass:
    b[0] = (1 - cs) / 2, b[1] = 1 - cs, b[2] = (1 - cs) / 2;
    den[0] = 1 + alpha, den[1] = -2 * cs, den[2] = 1 - alpha;
    break;
  case kHighPass:
    b[0] = (1 + cs) / 2, b[1] = -(1 + cs), b[2] = (1 + cs) / 2;
    den[0] = 1 + alpha, den[1] = -2 * cs, den[2] = 1 - alpha;
    break;
  case kBandPass:
    b[0] = sn / 2, b[1] = 0, b[2] = -sn / 2;
    den[0] = 1 + alpha, den[1] = -2 * cs, den[2] = 1 - alpha;
    break;
  case kPeakingEQ:
    b[0] = 1 + alpha * a, b[1] = -2 * cs, b[2] = 1 - alpha * a;
    den[0] = 1 + alpha / a, den[1] = -2 * cs, den[2] = 1 - alpha / a;
    break;
  case kLowShelf:
    b[0] = a * ((a + 1) - (a - 1) * cs + shelfTerm);
    b[1] = 2 * a * ((a - 1) - (a + 1) * cs);
    b[2] = a * ((a + 1) - (a - 1) * cs - shelfTerm);
    den[0] = (a + 1) + (a - 1) * cs + shelfTerm;
    den[1] = -2 * ((a - 1) + (a + 1) * cs);
    den[2] = (a + 1) + (a - 1) * cs - shelfTerm;
    break;
  // Any type not matched above is designed as a high shelf.
  default: // kHighShelf
    b[0] = a * ((a + 1) + (a - 1) * cs + shelfTerm);
    b[1] = -2 * a * ((a - 1) + (a + 1) * cs);
    b[2] = a * ((a + 1) + (a - 1) * cs - shelfTerm);
    den[0] = (a + 1) - (a - 1) * cs + shelfTerm;
    den[1] = 2 * ((a - 1) - (a + 1) * cs);
    den[2] = (a + 1) - (a - 1) * cs - shelfTerm;
    break;
  }
  // Dividing by den[0] makes the leading denominator term 1, so only a1 and a2 are returned, after
  // b0, b1 and b2.
  return {double(b[0] / den[0]), double(b[1] / den[0]), double(b[2] / den[0]),
          double(den[1] / den[0]), double(den[2] / den[0])};
}

inline double magnitudeAt(const RBJ::Coefficients& c, double frequency, double rate)
{
  // z1 is the unit delay e^(-jω) at this frequency, so the ratio below is the transfer function on
  // the unit circle.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequency / rate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

} // namespace cookbook_response
