#include "platform/dsp/butterworth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Dsp::Butterworth
{

namespace
{

using Complex = std::complex<double>;

// A zero or pole of the analog design; `infinite` stands for a zero at s = infinity.
struct Root
{
  Complex s;
  bool infinite = false;
};

// One section before the transform: two poles and two zeros, each pair either complex
// conjugates or both real. A first-order section has `single` set and uses the first of each.
struct AnalogSection
{
  Root poles[2];
  Root zeros[2];
  bool single = false;
};

// The bilinear transform with the prewarped frequency axis s = (z - 1) / (z + 1).
Complex ToZ(const Root& root)
{
  return root.infinite ? Complex(-1.0, 0.0) : (1.0 + root.s) / (1.0 - root.s);
}

Biquad ToBiquad(const AnalogSection& section)
{
  const Complex p1 = ToZ(section.poles[0]);
  const Complex z1 = ToZ(section.zeros[0]);
  if (section.single)
    return Biquad{1.0, -z1.real(), 0.0, -p1.real(), 0.0};
  const Complex p2 = ToZ(section.poles[1]);
  const Complex z2 = ToZ(section.zeros[1]);
  return Biquad{1.0, -(z1 + z2).real(), (z1 * z2).real(), -(p1 + p2).real(), (p1 * p2).real()};
}

// The band transform s -> (s^2 + w0^2) / (s B) turns one root into the two roots of
// s^2 - root B s + w0^2; a root at infinity gives one at 0 and one at infinity.
void BandRoots(const Root& root, double w0Squared, double width, Root& first, Root& second)
{
  if (root.infinite)
  {
    first = Root{Complex(0.0, 0.0)};
    second = Root{Complex(), true};
    return;
  }
  const Complex b = root.s * width;
  const Complex d = std::sqrt(b * b - 4.0 * w0Squared);
  first = Root{(b + d) * 0.5};
  second = Root{(b - d) * 0.5};
}

// Root k of the prototype of order n on the unit circle in the left half plane, k counted
// from 0; the real root -1 of an odd order is its last.
Complex PrototypePole(int k, int n)
{
  return std::polar(1.0, std::numbers::pi * (0.5 + (2.0 * k + 1.0) / (2.0 * n)));
}

double Warp(double frequency, double rate)
{
  return std::tan(std::numbers::pi * std::clamp(frequency / rate, 1e-9, 0.5 - 1e-9));
}

// Scales the first section so that |H| is 1 at the normalised frequency.
void Normalise(Cascade& cascade, double normalizedFrequency)
{
  const double magnitude = std::abs(cascade.response(normalizedFrequency));
  if (!(magnitude > 0.0) || !std::isfinite(magnitude))
    return;
  Biquad& first = cascade.stages[0];
  first.b0 /= magnitude;
  first.b1 /= magnitude;
  first.b2 /= magnitude;
}

} // namespace

void DesignShape(Shape shape, double rate, int order, double frequency, double bandwidthHz,
                 double gainDB, Cascade& cascade)
{
  if (!(rate > 0.0))
    rate = 44100.0;
  order = std::clamp(order, 1, 8);
  const bool shelf =
      shape == Shape::lowShelf || shape == Shape::highShelf || shape == Shape::bandShelf;
  const bool band = shape == Shape::bandPass || shape == Shape::bandShelf;
  // Shelf zeros lie on the circle of radius g^(1/N), g the linear gain.
  const double zeroRadius = std::pow(10.0, gainDB / (20.0 * order));

  // Prototype sections: conjugate pole pairs, then the real pole of an odd order.
  AnalogSection prototype[4];
  const int pairs = order / 2;
  const int sections = pairs + order % 2;
  for (int i = 0; i < sections; ++i)
  {
    AnalogSection& s = prototype[i];
    s.single = i == pairs;
    const Complex p = s.single ? Complex(-1.0, 0.0) : PrototypePole(i, order);
    s.poles[0] = Root{p};
    s.poles[1] = Root{std::conj(p)};
    s.zeros[0] = shelf ? Root{p * zeroRadius} : Root{Complex(), true};
    s.zeros[1] = shelf ? Root{std::conj(p) * zeroRadius} : Root{Complex(), true};
  }

  cascade.numStages = 0;
  if (!band)
  {
    const double wc = Warp(frequency, rate);
    const bool high = shape == Shape::highPass || shape == Shape::highShelf;
    for (int i = 0; i < sections; ++i)
    {
      AnalogSection s = prototype[i];
      // Low: s -> s / wc scales every root by wc. High: s -> wc / s maps a root r to wc / r
      // and a zero at infinity to 0.
      for (Root* root : {&s.poles[0], &s.poles[1], &s.zeros[0], &s.zeros[1]})
      {
        if (high)
          *root = root->infinite ? Root{Complex(0.0, 0.0)} : Root{wc / root->s};
        else if (!root->infinite)
          root->s *= wc;
      }
      cascade.stages[static_cast<std::size_t>(cascade.numStages++)] = ToBiquad(s);
    }
    // Unity where the design is flat: DC for low-pass and high shelf, Nyquist otherwise.
    const bool unityAtDC = shape == Shape::lowPass || shape == Shape::highShelf;
    Normalise(cascade, unityAtDC ? 0.0 : 0.5);
    return;
  }

  const double nyquistLimit = rate * 0.5;
  const double half = std::max(bandwidthHz, 1e-6) * 0.5;
  const double low = std::clamp(frequency - half, 1e-6 * rate, nyquistLimit * (1.0 - 1e-9));
  const double high = std::clamp(frequency + half, low * (1.0 + 1e-9), nyquistLimit * (1.0 - 1e-9));
  const double w1 = Warp(low, rate);
  const double w2 = Warp(high, rate);
  const double w0Squared = w1 * w2;
  const double width = w2 - w1;
  const Root atZero{Complex(0.0, 0.0)};
  const Root atInfinity{Complex(), true};
  auto push = [&cascade](const AnalogSection& section)
  { cascade.stages[static_cast<std::size_t>(cascade.numStages++)] = ToBiquad(section); };
  for (int i = 0; i < sections; ++i)
  {
    const AnalogSection& s = prototype[i];
    AnalogSection a;
    AnalogSection b;
    BandRoots(s.poles[0], w0Squared, width, a.poles[0], b.poles[0]);
    // A pass section keeps one zero at 0 and one at infinity per prototype pole.
    a.zeros[0] = atZero;
    a.zeros[1] = atInfinity;
    b.zeros[0] = atZero;
    b.zeros[1] = atInfinity;
    if (shelf)
      BandRoots(s.zeros[0], w0Squared, width, a.zeros[0], b.zeros[0]);
    if (s.single)
    {
      // The two roots of the real pole (and zero) form one section together.
      a.poles[1] = b.poles[0];
      if (shelf)
        a.zeros[1] = b.zeros[0];
      push(a);
      continue;
    }
    a.poles[1] = Root{std::conj(a.poles[0].s)};
    b.poles[1] = Root{std::conj(b.poles[0].s)};
    if (shelf)
    {
      a.zeros[1] = Root{std::conj(a.zeros[0].s)};
      b.zeros[1] = Root{std::conj(b.zeros[0].s)};
    }
    push(a);
    push(b);
  }
  if (shape == Shape::bandPass)
    Normalise(cascade, std::atan(std::sqrt(w0Squared)) / std::numbers::pi);
  else
    Normalise(cascade, 0.0);
}

} // namespace Dsp::Butterworth
