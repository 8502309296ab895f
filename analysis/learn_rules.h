#pragma once

#include <array>

// The pure decisions of a learn pass, kept apart from the measuring.
namespace learn_rules
{
inline constexpr int kNumBands = 6;
inline constexpr std::array<double, kNumBands> kBandFrequency{200, 400, 800, 1600, 3200, 6400};
inline constexpr std::array<double, kNumBands> kBandTargetLUFS{-27, -32, -33, -34, -34, -36};

// A band may serve as the reference only above the high-pass corner (-1: high-pass off).
bool IsBandEligible(int band, double highPassHz);

// The loudest eligible band, the lower one on a tie; -1 when none is eligible.
int ChooseReferenceBand(const std::array<double, kNumBands>& flatLUFS, double highPassHz);

// The band nearest the dominant frequency, the lower one on a tie.
int CorrectionStartBand(double dominantHz);

// Bands more than 10 dB below the reference keep their flat sound.
bool IsWithinCorrectionWindow(double bandLUFS, double referenceLUFS);

// The correction limited to plus or minus limitDB.
double LimitCorrection(double correctionDB, double limitDB);

// FFT size of the spectral pass: bins of about 11 Hz at the usual rates.
int SpectrumFftSize(int sampleRate);
} // namespace learn_rules
