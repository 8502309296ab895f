#pragma once

// Butterworth designs of order 1 to MaxOrder as cascades of sections, through the bilinear
// transform with the frequencies prewarped: |H|^2 = 1 / (1 + X^2N) for the passes and
// (g^2 + X^2N) / (1 + X^2N) for the shelves, X = tan(pi f / rate) / tan(pi fc / rate)
// (inverted for the high designs; band designs take the band transform with edges at the
// centre -/+ half the bandwidth). Parameters: rate, order, frequency, then bandwidth in Hz
// (band-pass), gain in dB (shelves), both (band shelf).

#include "platform/dsp/filter.h"

#include <array>

namespace Dsp::Butterworth
{

enum class Shape
{
  lowPass,
  highPass,
  bandPass,
  lowShelf,
  highShelf,
  bandShelf,
};

// Designs the shape from rate, order, frequency, bandwidth in Hz and gain in dB.
void DesignShape(Shape shape, double rate, int order, double frequency, double bandwidthHz,
                 double gainDB, Cascade& cascade);

namespace Design
{

template <int MaxOrder> struct LowPass
{
  static_assert(MaxOrder >= 1 && MaxOrder <= 8);
  static constexpr Kind kind = kindLowPass;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::lowPass, p[0], ClampOrder(p[1]), p[2], 0.0, 0.0, c);
  }
  static int ClampOrder(double order);
};

template <int MaxOrder> int LowPass<MaxOrder>::ClampOrder(double order)
{
  return order >= MaxOrder ? MaxOrder : (order <= 1.0 ? 1 : static_cast<int>(order + 0.5));
}

template <int MaxOrder> struct HighPass
{
  static constexpr Kind kind = kindHighPass;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::highPass, p[0], LowPass<MaxOrder>::ClampOrder(p[1]), p[2], 0.0, 0.0, c);
  }
};

template <int MaxOrder> struct BandPass
{
  static constexpr Kind kind = kindBandPass;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency, idBandwidthHz};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::bandPass, p[0], LowPass<MaxOrder>::ClampOrder(p[1]), p[2], p[3], 0.0, c);
  }
};

template <int MaxOrder> struct LowShelf
{
  static constexpr Kind kind = kindLowShelf;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency, idGain};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::lowShelf, p[0], LowPass<MaxOrder>::ClampOrder(p[1]), p[2], 0.0, p[3], c);
  }
};

template <int MaxOrder> struct HighShelf
{
  static constexpr Kind kind = kindHighShelf;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency, idGain};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::highShelf, p[0], LowPass<MaxOrder>::ClampOrder(p[1]), p[2], 0.0, p[3], c);
  }
};

template <int MaxOrder> struct BandShelf
{
  static constexpr Kind kind = kindBandShelf;
  static constexpr std::array params{idSampleRate, idOrder, idFrequency, idBandwidthHz, idGain};
  static void design(const Params& p, Cascade& c)
  {
    DesignShape(Shape::bandShelf, p[0], LowPass<MaxOrder>::ClampOrder(p[1]), p[2], p[3], p[4], c);
  }
};

} // namespace Design

} // namespace Dsp::Butterworth
