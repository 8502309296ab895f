#pragma once

// RBJ cookbook biquads, one section each. Parameters after the sample rate and frequency:
// Q (low-pass, high-pass, all-pass), bandwidth in octaves (band-pass, band-stop), gain and
// slope (shelves), gain and bandwidth in octaves (band shelf).

#include "platform/dsp/filter.h"

#include <array>

namespace Dsp::RBJ::Design
{

#define STAVEMARK_RBJ_DESIGN(Name, KindValue, ...)                                                 \
  struct Name                                                                                      \
  {                                                                                                \
    static constexpr Kind kind = KindValue;                                                        \
    static constexpr std::array params{idSampleRate, idFrequency, __VA_ARGS__};                    \
    static void design(const Params& p, Cascade& cascade);                                         \
  };

STAVEMARK_RBJ_DESIGN(LowPass, kindLowPass, idQ)
STAVEMARK_RBJ_DESIGN(HighPass, kindHighPass, idQ)
STAVEMARK_RBJ_DESIGN(BandPass2, kindBandPass, idBandwidth)
STAVEMARK_RBJ_DESIGN(BandStop, kindBandStop, idBandwidth)
STAVEMARK_RBJ_DESIGN(LowShelf, kindLowShelf, idGain, idSlope)
STAVEMARK_RBJ_DESIGN(HighShelf, kindHighShelf, idGain, idSlope)
STAVEMARK_RBJ_DESIGN(BandShelf, kindBandShelf, idGain, idBandwidth)
STAVEMARK_RBJ_DESIGN(AllPass, kindOther, idQ)

#undef STAVEMARK_RBJ_DESIGN

} // namespace Dsp::RBJ::Design
