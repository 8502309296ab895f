#pragma once

// Closed forms of the cookbook and Butterworth designs: their analog prototypes, evaluated on
// the bilinear transform's frequency axis, for tests that compare a design with them.

#include <cmath>
#include <complex>
#include <numbers>

namespace analog
{

using Complex = std::complex<double>;

// The analog axis of the bilinear transform prewarped at f0.
inline Complex S(double f, double f0, double rate)
{
  return Complex(0.0,
                 std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate));
}

// The Q of the cookbook's bandwidth in octaves at f0.
inline double QFromOctaves(double octaves, double f0, double rate)
{
  const double w0 = 2.0 * std::numbers::pi * f0 / rate;
  return 1.0 / (2.0 * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / std::sin(w0)));
}

// The amplitude factor of a cookbook gain in dB.
inline double ShelfA(double gainDB)
{
  return std::pow(10.0, gainDB / 40.0);
}

// The Q of the cookbook's shelf slope for an amplitude factor A.
inline double QFromSlope(double A, double slope)
{
  return 1.0 / std::sqrt((A + 1 / A) * (1 / slope - 1) + 2);
}

inline Complex LowPass(Complex s, double q)
{
  return 1.0 / (s * s + s / q + 1.0);
}

inline Complex HighPass(Complex s, double q)
{
  return s * s / (s * s + s / q + 1.0);
}

inline Complex BandPass(Complex s, double q)
{
  return (s / q) / (s * s + s / q + 1.0);
}

inline Complex BandStop(Complex s, double q)
{
  return (s * s + 1.0) / (s * s + s / q + 1.0);
}

inline Complex AllPass(Complex s, double q)
{
  return (s * s - s / q + 1.0) / (s * s + s / q + 1.0);
}

inline Complex BandShelf(Complex s, double A, double q)
{
  return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
}

inline Complex LowShelf(Complex s, double A, double q)
{
  const double k = std::sqrt(A) / q;
  return A * (s * s + k * s + A) / (A * s * s + k * s + 1.0);
}

inline Complex HighShelf(Complex s, double A, double q)
{
  const double k = std::sqrt(A) / q;
  return A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
}

// The Butterworth band transform's X at f, for edges at the centre -/+ half the bandwidth in Hz.
inline double ButterworthBandX(double f, double centre, double bandwidth, double rate)
{
  const double w1 = std::tan(std::numbers::pi * (centre - bandwidth / 2) / rate);
  const double w2 = std::tan(std::numbers::pi * (centre + bandwidth / 2) / rate);
  const double w = std::tan(std::numbers::pi * f / rate);
  return (w * w - w1 * w2) / (w * (w2 - w1));
}

// |H|^2 of a Butterworth band-pass of the order at f.
inline double ButterworthBandPassPower(double f, double centre, double bandwidth, double rate,
                                       int order)
{
  return 1.0 / (1.0 + std::pow(ButterworthBandX(f, centre, bandwidth, rate), 2.0 * order));
}

} // namespace analog
