#pragma once

#include <cmath>

// Decibels to a linear factor: ln 10 / 20 per dB.
inline constexpr double kDBToLinear = 0.1151292546497;

inline double DBToLinear(double gainDB) { return std::exp(gainDB * kDBToLinear); }
