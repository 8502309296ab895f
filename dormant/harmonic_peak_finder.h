#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// One spectral peak: its bin, its width in bins and its level when first found.
struct PeakCandidate
{
  std::int32_t bin = 0;
  std::int32_t width = 0;
  double value = 0.0;
};

// Collects, over many magnitude spectra of one signal, the peaks that lie between the
// harmonics of the strongest peak, and ranks them. Analysis stops by itself once the time limit
// after the first analysis has passed, until reset.
class HarmonicPeakFinder
{
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kMaxHarmonics = 256;

  explicit HarmonicPeakFinder(int binCount, Clock clock = &std::chrono::steady_clock::now);

  // Running peak hold over binCount values, raising the noise floor; returns the bin count.
  int holdPeaks(const double* spectrum);
  // Refreshes candidates, results and the result count.
  void analyze();
  // Sets to 0 every element that is not a strict local maximum (the ends always).
  static void keepLocalMaxima(double* values, int count);
  void reset();

  // Clamped to 1..256.
  void setHarmonicCount(int count);
  // Ignored unless finite and positive.
  void setWidthDivisor(double divisor);
  void setFloor(double floor) { mFloor = floor; }
  double getFloor() const { return mFloor; }

  std::vector<PeakCandidate> candidates; // every in-between peak found so far
  std::vector<PeakCandidate> results;    // strongest first, rebuilt by every analysis
  int resultCount = 0;

private:
  bool withinTimeLimit();
  void findCandidates(int strongestBin);
  void rankResults();
  int minimumWidth(int bin) const;

  Clock mClock;
  int mBinCount;
  int mHarmonicCount = 5;
  double mWidthDivisor = 48.0;
  bool mTimeLimitOn = true;
  int mTimeLimitSeconds = 30;
  std::chrono::steady_clock::time_point mStart{};
  bool mStarted = false;
  std::vector<double> mHeld;
  std::vector<double> mWorking;
  double mFloor = 0.0;
};
