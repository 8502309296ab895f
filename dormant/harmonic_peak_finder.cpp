/*
 * Finds spectral peaks lying between harmonics of the strongest bin. holdPeaks folds each spectrum
 * into a per-bin maximum and raises a floor. analyze gates the held spectrum by that floor and by
 * mean plus three standard deviations, keeps local maxima, and adds peaks lying between
 * consecutive multiples of the strongest bin to the candidates. rankResults then merges
 * overlapping candidates into results sorted by value. Held values, the floor and the candidates
 * accumulate until reset; analyze does nothing while the floor is 0 or once the optional time
 * limit, counted from the first analyze, has run out.
 */
#include "dormant/harmonic_peak_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace
{
// A stable sort without the library's temporary buffer; the lists are a handful of peaks.
template <typename T, typename Less> void StableSort(std::vector<T>& items, Less less)
{
  for (std::size_t i = 1; i < items.size(); ++i)
    for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j)
      std::swap(items[j], items[j - 1]);
}
} // namespace

// holdPeaks reads as many spectrum values as the buffers hold, which is max(binCount, 0).
HarmonicPeakFinder::HarmonicPeakFinder(int binCount, Clock clock)
    : mClock(std::move(clock)), mBinCount(binCount),
      mHeld(static_cast<std::size_t>(std::max(binCount, 0)), 0.0),
      mWorking(static_cast<std::size_t>(std::max(binCount, 0)), 0.0)
{
}

int HarmonicPeakFinder::holdPeaks(const double* spectrum)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < mHeld.size(); ++i)
  {
    mHeld[i] = std::max(mHeld[i], spectrum[i]);
    sum += mHeld[i];
  }
  if (mBinCount > 0)
    mFloor = std::max(mFloor, 0.3 * sum / mBinCount);
  return mBinCount;
}

void HarmonicPeakFinder::keepLocalMaxima(double* values, int count)
{
  std::vector<bool> marked(static_cast<std::size_t>(std::max(count, 0)), false);
  // Edge bins and flat tops are zeroed too.
  for (int i = 1; i + 1 < count; ++i)
    marked[static_cast<std::size_t>(i)] = values[i] > values[i - 1] && values[i] > values[i + 1];
  for (int i = 0; i < count; ++i)
    if (!marked[static_cast<std::size_t>(i)])
      values[i] = 0.0;
}

void HarmonicPeakFinder::reset()
{
  candidates.clear();
  results.clear();
  resultCount = 0;
  mStarted = false;
  std::ranges::fill(mHeld, 0.0);
  std::ranges::fill(mWorking, 0.0);
  mFloor = 0.0;
}

void HarmonicPeakFinder::setHarmonicCount(int count)
{
  mHarmonicCount = std::clamp(count, 1, kMaxHarmonics);
}

void HarmonicPeakFinder::setWidthDivisor(double divisor)
{
  if (std::isfinite(divisor) && divisor > 0.0)
    mWidthDivisor = divisor;
}

bool HarmonicPeakFinder::withinTimeLimit()
{
  if (!mStarted)
  {
    mStart = mClock();
    mStarted = true;
  }
  // Counted in whole seconds: at 1.9 s a limit of 2 still passes.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(mClock() - mStart);
  return !mTimeLimitOn || elapsed.count() < mTimeLimitSeconds;
}

void HarmonicPeakFinder::analyze()
{
  if (!withinTimeLimit() || mFloor == 0.0)
    return;
  const int n = mBinCount;
  if (n >= 1)
  {
    // Gate by the floor and find the strongest bin (the first of equal ones).
    int strongestBin = 0;
    double strongestValue = 0.0;
    for (int i = 0; i < n; ++i)
    {
      const auto bin = static_cast<std::size_t>(i);
      // The strongest bin is chosen before the statistical gate and the local-maximum pass below,
      // so it need not survive them.
      mWorking[bin] = mHeld[bin] < mFloor ? 0.0 : mHeld[bin];
      if (mWorking[bin] > strongestValue)
      {
        strongestValue = mWorking[bin];
        strongestBin = i;
      }
    }
    const double mean = std::accumulate(mWorking.begin(), mWorking.end(), 0.0) / n;
    double variance = 0.0;
    for (double v : mWorking)
      variance += (v - mean) * (v - mean);
    // With mean 2 and standard deviation 1, bins below 5 are zeroed.
    const double gate = mean + 3.0 * std::sqrt(variance / n);
    for (double& v : mWorking)
      if (v < gate)
        v = 0.0;
    keepLocalMaxima(mWorking.data(), n);
    if (strongestValue > 0.0)
      findCandidates(strongestBin);
  }
  else
  {
    keepLocalMaxima(mWorking.data(), n);
  }
  rankResults();
}

void HarmonicPeakFinder::findCandidates(int strongestBin)
{
  std::array<int, kMaxHarmonics> harmonics{};
  // A strongest bin of 10 with four harmonics gives 10, 20, 30 and 40; a strongest bin of 0 leaves
  // every interval empty.
  for (int k = 0; k < mHarmonicCount; ++k)
    harmonics[static_cast<std::size_t>(k)] = (k + 1) * strongestBin;
  const int n = mBinCount;
  for (int b = 0; b < n; ++b)
  {
    if (mWorking[static_cast<std::size_t>(b)] == 0.0)
      continue;
    for (int j = 0; j + 1 < mHarmonicCount; ++j)
    {
      const int lower = harmonics[static_cast<std::size_t>(j)];
      const int upper = harmonics[static_cast<std::size_t>(j + 1)];
      if (!(lower < b && b < upper))
        continue;
      int left = b - 1;
      while (left > lower && mWorking[static_cast<std::size_t>(left)] <= 0.0)
        --left;
      int right = b + 1;
      while (right < upper && right < n && mWorking[static_cast<std::size_t>(right)] <= 0.0)
        ++right;
      // Bin 14 with neighbours at 12 and 18 gets 4; alone between 10 and 20 it gets 2 × min(4, 6)
      // = 8.
      const int width = 2 * std::min(b - left, right - b);
      // A repeated bin only narrows; its stored value is kept.
      auto found = std::ranges::find(candidates, b, &PeakCandidate::bin);
      if (found != candidates.end())
        found->width = std::min(found->width, width);
      else
        candidates.push_back(PeakCandidate{b, width, mWorking[static_cast<std::size_t>(b)]});
      break;
    }
  }
}

int HarmonicPeakFinder::minimumWidth(int bin) const
{
  // Divisor 4 and bin 14 give ceil(3.5) = 4.
  return static_cast<int>(std::ceil(bin / mWidthDivisor));
}

void HarmonicPeakFinder::rankResults()
{
  results.clear();
  if (!candidates.empty())
  {
    struct Range
    {
      int lo;
      int hi;
      std::size_t index;
    };
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
      PeakCandidate& c = candidates[i];
      c.width = std::max(c.width, minimumWidth(c.bin));
      ranges.push_back(Range{c.bin - c.width / 2, c.bin + c.width / 2, i});
    }
    StableSort(ranges, [](const Range& a, const Range& b)
               { return a.lo != b.lo ? a.lo < b.lo : a.hi > b.hi; });
    const PeakCandidate* current = nullptr;
    int end = -1;
    for (const Range& r : ranges)
    {
      const PeakCandidate& candidate = candidates[r.index];
      if (!current)
      {
        // Ranges with a lower edge below 0 are passed over until the first cluster starts.
        if (r.lo > end)
        {
          current = &candidate;
          end = r.hi;
        }
        continue;
      }
      const bool samePeak = std::abs(current->bin - candidate.bin) <
                            minimumWidth(current->bin) + minimumWidth(candidate.bin);
      // The same peak means bins closer than their summed minimum widths, and the cluster keeps
      // its highest value. An overlapping range of a different peak that lies inside the cluster
      // is dropped.
      if (r.lo <= end && (samePeak || r.hi > end))
      {
        if (candidate.value > current->value)
          current = &candidate;
        end = std::max(end, r.hi);
      }
      else if (r.lo > end)
      {
        results.push_back(*current);
        current = &candidate;
        end = r.hi;
      }
    }
    if (current)
      results.push_back(*current);
    // Ties keep their lower-edge order.
    StableSort(results,
               [](const PeakCandidate& a, const PeakCandidate& b) { return a.value > b.value; });
  }
  resultCount = static_cast<int>(results.size());
}
