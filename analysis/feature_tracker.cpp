/*
 * Mixes each frame to mono, splits it with one-pole low-passes into low, mid, high and sub-150 Hz
 * parts, and sums their squares per hop of rate/100 samples. Each full hop goes to analyzeHop,
 * which finds onsets from the rise in band levels, follows each event until its level falls, and
 * measures how much sub-150 Hz energy remains a few hops after an onset. finish turns the sums
 * into averages. reset must come before processBlock, since it sets the rate, hop and
 * coefficients.
 */
#include "analysis/feature_tracker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace
{
constexpr double kActiveRms = 0.00316;   // about -50 dBFS: hop counted, event end floor
constexpr double kOnsetRms = 0.008;      // about -42 dBFS: absolute onset floor
constexpr double kOnsetFlux = 0.15;
constexpr double kDivisorFloor = 0.001;
constexpr double kTailMinimumEnergy = 1e-8;
constexpr int kTailFirstHop = 3;         // tail window: 4th to 10th hop after the onset hop
constexpr int kTailLastHop = 9;

double OnePoleCoefficient(double frequency, int rate)
{
  // The a of y += a(x - y); for 180 Hz at 48000 Hz it is 1 - exp(-2π·180/48000), about 0.0233.
  return 1.0 - std::exp(-2.0 * std::numbers::pi * frequency / rate);
}
} // namespace

void FeatureTracker::reset(int sampleRate)
{
  *this = FeatureTracker{};
  // A rate below 2 becomes 1, so the hop is one sample and divisions by mRate stay defined; at
  // 44100 Hz the hop is 441 samples.
  mRate = sampleRate >= 2 ? sampleRate : 1;
  mHop = std::max(mRate / 100, 1);
  mCoef180 = OnePoleCoefficient(180.0, mRate);
  mCoef150 = OnePoleCoefficient(150.0, mRate);
  mCoef2500 = OnePoleCoefficient(2500.0, mRate);
  // At 48000 Hz that is 48000 samples, against the 2400 an onset needs.
  mSamplesSinceOnset = int64_t{mHop} * 100; // the first onset is never held back
}

void FeatureTracker::processBlock(const double* const* channels, int numChannels, int frames,
                                  bool includeAudio)
{
  if (channels == nullptr || numChannels <= 0 || frames <= 0)
    return;
  for (int i = 0; i < frames; ++i)
  {
    double x = 0.0;
    if (includeAudio)
    {
      for (int c = 0; c < numChannels; ++c)
        x += channels[c] ? channels[c][i] : 0.0;
      // Averaging keeps the mono level independent of the channel count; a null channel adds zero.
      x /= numChannels;
    }
    mLow150 += mCoef150 * (x - mLow150);
    mLow180 += mCoef180 * (x - mLow180);
    mLow2500 += mCoef2500 * (x - mLow2500);
    // The three bands are complementary: low + mid + high sum back to x.
    const double low = mLow180;
    const double mid = mLow2500 - mLow180;
    const double high = x - mLow2500;
    mHopEnergy[0] += x * x;
    mHopEnergy[1] += low * low;
    mHopEnergy[2] += mid * mid;
    mHopEnergy[3] += high * high;
    mHopEnergy[4] += mLow150 * mLow150;
    mHopPeak = std::max(mHopPeak, std::abs(x));
    // Only whole hops are analysed; a partial hop at the end never reaches finish.
    if (++mSampleInHop == mHop)
      analyzeHop();
  }
}

void FeatureTracker::closeEvent()
{
  mEventDurationSumMs += static_cast<double>(mEventHops) * 1000.0 * mHop / mRate;
  ++mEvents;
  mInEvent = false;
}

void FeatureTracker::analyzeHop()
{
  const double rms = std::sqrt(mHopEnergy[0] / mHop);
  const double rL = std::sqrt(mHopEnergy[1] / mHop);
  const double rM = std::sqrt(mHopEnergy[2] / mHop);
  const double rH = std::sqrt(mHopEnergy[3] / mHop);
  const double e150 = mHopEnergy[4] / mHop;

  bool onset = false;
  if (rms > kActiveRms)
  {
    const double rise = std::max(0.0, rL - mPrevBandRms[0]) + std::max(0.0, rM - mPrevBandRms[1]) +
                        std::max(0.0, rH - mPrevBandRms[2]);
    // Flux is the summed rise of the band levels over their total: 0 for a steady or falling hop,
    // at most 1, reached by a hop rising from silence.
    const double flux = rise / std::max(kDivisorFloor, rL + rM + rH);
    ++mActiveHops;
    mCrestSum += mHopPeak / rms;
    mFluxSum += flux;
    // An onset needs the absolute floor, twice the slow level, a 30% rise on the previous hop,
    // enough flux, and rate/20 samples (50 ms) since the last onset.
    onset = rms > kOnsetRms && rms > 2.0 * std::max(kDivisorFloor, mSlowRms) &&
            rms > 1.3 * mPrevRms && flux > kOnsetFlux && mSamplesSinceOnset >= mRate / 20;
  }

  if (onset)
  {
    // The tail is followed only when the onset hop has enough sub-150 Hz energy to divide by.
    mTailActive = e150 >= kTailMinimumEnergy;
    mOnsetLowEnergy = e150;
    mTailSum = 0.0;
    mTailHop = 0;
    mTailHops = 0;
    if (mInEvent)
      closeEvent();
    ++mOnsets;
    const double share = std::max(kDivisorFloor, rL + rM + rH);
    mLowFractionSum += rL / share;
    mHighFractionSum += rH / share;
    mOnsetRms = rms;
    mEventHops = 0;
    mInEvent = true;
    mSamplesSinceOnset = 0;
  }
  else if (mTailActive)
  {
    const int k = mTailHop++;
    if (k >= kTailFirstHop && k <= kTailLastHop)
    {
      mTailSum += e150;
      ++mTailHops;
    }
    if (k >= kTailLastHop)
    {
      // Retention is the mean tail energy over the onset hop's: a mean of 0.5e-4 against 1e-4
      // gives 0.5. A new onset restarts the tail, so an unfinished tail is dropped.
      mTailRetentionSum += (mTailSum / mTailHops) / mOnsetLowEnergy;
      ++mTailEvents;
      mTailActive = false;
    }
  }

  if (mInEvent)
  {
    ++mEventHops;
    // An event ends below a quarter of its onset level (-12 dB) or below the active floor; the hop
    // that ends it still counts.
    if (rms < std::max(0.25 * mOnsetRms, kActiveRms))
      closeEvent();
  }

  // The slow level moves 2% per hop, a time constant of about 50 hops (0.5 s).
  mSlowRms = 0.98 * mSlowRms + 0.02 * rms;
  mPrevRms = rms;
  mPrevBandRms[0] = rL;
  mPrevBandRms[1] = rM;
  mPrevBandRms[2] = rH;
  mSamplesSinceOnset += mHop;
  ++mHops;
  mSampleInHop = 0;
  mHopPeak = 0.0;
  std::fill(std::begin(mHopEnergy), std::end(mHopEnergy), 0.0);
}

SourceFeatures FeatureTracker::finish() const
{
  SourceFeatures f;
  // Duration counts only whole hops; an event still open at the end adds nothing to the event
  // mean.
  f.durationSeconds = static_cast<double>(int64_t{mHop} * mHops) / mRate;
  f.onsetCount = static_cast<int32_t>(mOnsets);
  if (f.durationSeconds > 0.0)
    f.onsetRate = static_cast<double>(mOnsets) / f.durationSeconds;
  if (mActiveHops > 0)
  {
    f.meanCrest = mCrestSum / static_cast<double>(mActiveHops);
    f.meanSpectralFlux = mFluxSum / static_cast<double>(mActiveHops);
  }
  if (mHops > 0)
    f.activeFraction = static_cast<double>(mActiveHops) / static_cast<double>(mHops);
  if (mEvents > 0)
    f.meanEventDurationMs = mEventDurationSumMs / static_cast<double>(mEvents);
  f.tailEventCount = static_cast<int32_t>(mTailEvents);
  if (mTailEvents > 0)
    f.lowTailRetention = mTailRetentionSum / static_cast<double>(mTailEvents);
  if (mOnsets > 0)
  {
    f.onsetLowFraction = mLowFractionSum / static_cast<double>(mOnsets);
    f.onsetHighFraction = mHighFractionSum / static_cast<double>(mOnsets);
  }
  return f;
}
