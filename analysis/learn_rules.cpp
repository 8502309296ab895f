/*
 * Pure choices of a learn pass: the reference band, where correction starts, which bands it
 * reaches, its limit, and the FFT size.
 */
#include "analysis/learn_rules.h"

#include <algorithm>
#include <cmath>

namespace learn_rules
{
namespace
{
constexpr double kCorrectionWindowDB = 10.0;
} // namespace

bool IsBandEligible(int band, double highPassHz)
{
  return highPassHz < 0 || kBandFrequency[band] > highPassHz;
}

int ChooseReferenceBand(const std::array<double, kNumBands>& flatLUFS, double highPassHz)
{
  int reference = -1;
  for (int b = 0; b < kNumBands; ++b)
  {
    // Strict > keeps the lower band on a tie.
    if (IsBandEligible(b, highPassHz) && (reference < 0 || flatLUFS[b] > flatLUFS[reference]))
      reference = b;
  }
  return reference;
}

int CorrectionStartBand(double dominantHz)
{
  int start = 0;
  for (int b = 1; b < kNumBands; ++b)
  {
    if (std::abs(kBandFrequency[b] - dominantHz) < std::abs(kBandFrequency[start] - dominantHz))
      start = b;
  }
  return start;
}

bool IsWithinCorrectionWindow(double bandLUFS, double referenceLUFS)
{
  // Written as a negated < so that a NaN band level counts as inside the window.
  return !(bandLUFS < referenceLUFS - kCorrectionWindowDB);
}

double LimitCorrection(double correctionDB, double limitDB)
{
  return std::max(std::min(correctionDB, limitDB), -limitDB);
}

int SpectrumFftSize(int sampleRate)
{
  // At 48000 Hz, 4096 points give bins of about 11.7 Hz.
  if (sampleRate <= 48000)
    return 4096;
  return sampleRate <= 96000 ? 8192 : 16384;
}
} // namespace learn_rules
