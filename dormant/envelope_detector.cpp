/*
 * Runs the compressor block by block. process updates the key's running average and peak power,
 * picks this block's attack and release (fixed or adaptive) and loads them into the level follower
 * as one-pole coefficients. Then, for each frame, it feeds the mono key through computeGain and
 * scales every input channel by the result. Power statistics, hysteresis state, the lowest power
 * ratio and the smoothed gain state persist across blocks.
 */
#include "dormant/envelope_detector.h"

#include <algorithm>
#include <cmath>

namespace
{
// Squared samples below this are ignored by the power tracker, and an average power below it
// selects the low-ratio times.
constexpr double kSilencePower = 0.001;
constexpr double kHysteresis = 0.1;
constexpr double kSensitivityDecay = 0.99;

// Keeps the value in use unless the new one differs by more than the weighted hysteresis;
// every kept value makes the weight smaller.
double WithHysteresis(double computed, double& inUse, double& sensitivity)
{
  // Example: in use 10 and computed 10.5 give 0.048 × 1 ≤ 0.1, so 10 is kept and the weight
  // becomes 0.99. While the value in use is 0 the term is 1, so the first computed value is taken.
  if (std::fabs(1.0 - inUse / computed) * sensitivity <= kHysteresis)
    sensitivity *= kSensitivityDecay;
  else
    inUse = computed;
  return inUse;
}
} // namespace

EnvelopeDetector::EnvelopeDetector(double lowRatioAttackMs, double highRatioAttackMs,
                                   double lowRatioReleaseMs, double highRatioReleaseMs)
    : mHistory(512, 0.0), mLowRatioAttack(lowRatioAttackMs), mHighRatioAttack(highRatioAttackMs),
      mLowRatioRelease(lowRatioReleaseMs), mHighRatioRelease(highRatioReleaseMs)
{
}

void EnvelopeDetector::setSampleRate(double rate)
{
  mSampleRate = rate;
  mLevelDetector.setSampleRate(static_cast<int>(rate));
}

void EnvelopeDetector::setHistoryLength(int length)
{
  mHistory.assign(static_cast<std::size_t>(std::max(length, 0)), 0.0);
}

void EnvelopeDetector::setAttackMs(double ms)
{
  mAttack = ms;
  mGainSmoother.setAttack(ms);
}

void EnvelopeDetector::setReleaseMs(double ms)
{
  mRelease = ms;
  mGainSmoother.setRelease(ms);
}

void EnvelopeDetector::trackPower(double** key, int nFrames)
{
  for (int c = 0; c < mChannelCount; ++c)
    for (int i = 0; i < nFrames; ++i)
    {
      const double p = std::max(key[c][i] * key[c][i], 1e-6);
      if (p < kSilencePower)
        continue;
      mAveragePower += (p - mAveragePower) * mPowerSmoothing;
      // The average never exceeds the peak, so the power ratio stays within 0..1.
      mPeakPower = std::max(mPeakPower + (p - mPeakPower) * mPowerSmoothing, p);
    }
}

double EnvelopeDetector::adaptiveAttack()
{
  if (!mAdaptiveAttack)
    return mAttack;
  if (mAveragePower < kSilencePower)
    return mLowRatioAttack;
  // Low 5 ms, high 50 ms and a power ratio of 0.2 give 5 + 45 × 0.2 = 14 ms before hysteresis.
  mComputedAttack =
      mLowRatioAttack + (mHighRatioAttack - mLowRatioAttack) * mAveragePower / mPeakPower;
  return WithHysteresis(mComputedAttack, mAttackInUse, mAttackSensitivity);
}

double EnvelopeDetector::adaptiveRelease(double attack)
{
  if (!mAdaptiveRelease)
    return mRelease;
  double release = mLowRatioRelease;
  if (mAveragePower >= kSilencePower)
  {
    mComputedRelease =
        mLowRatioRelease + (mHighRatioRelease - mLowRatioRelease) * mAveragePower / mPeakPower;
    const double candidate = std::max(mComputedRelease - mComputedAttack, mLowRatioRelease);
    release = WithHysteresis(candidate, mReleaseInUse, mReleaseSensitivity);
  }
  // An attack of 5 ms and a release of 80 ms give 8 ms.
  return release > 10.0 * attack ? release * 0.1 : release;
}

void EnvelopeDetector::process(double** channels, int nFrames)
{
  const int count = mChannelCount;
  // A block of no frames still starts a new block: its minimum gain and peak are reset and the
  // adaptive times advance.
  if (count <= 0)
    return;
  nFrames = std::max(nFrames, 0);
  // The external key needs the option on, the array set and its first channel set; otherwise the
  // input keys itself.
  double** key = mSidechainOn && mSidechain && mSidechain[0] ? mSidechain : channels;
  trackPower(key, nFrames);
  mBlockMinGain = 1.0;
  const double attack = adaptiveAttack();
  const double release = adaptiveRelease(attack);
  mLevelDetector.setAttackCoefficient(OnePoleCoefficient(mSampleRate, attack));
  mLevelDetector.setReleaseCoefficient(OnePoleCoefficient(mSampleRate, release));
  mBlockPeak = 0.0;
  // History slots past the block's length keep their values from earlier blocks.
  const auto recorded = std::min(static_cast<std::size_t>(nFrames), mHistory.size());
  for (int i = 0; i < nFrames; ++i)
  {
    double sum = 0.0;
    for (int c = 0; c < count; ++c)
      sum += key[c][i];
    const double mono = sum / count;
    if (static_cast<std::size_t>(i) < recorded)
      mHistory[static_cast<std::size_t>(i)] = mono;
    const double gain = computeGain(std::fabs(mono));
    mBlockMinGain = std::min(mBlockMinGain, gain);
    for (int c = 0; c < count; ++c)
      channels[c][i] *= gain;
  }
}

double EnvelopeDetector::computeGain(double level)
{
  const double v = mLevelDetector.process(level);
  mBlockPeak = std::max(mBlockPeak, v);
  double threshold = mThreshold;
  if (mAutoThreshold)
  {
    if (mPeakPower > 0.0)
      mLowestPowerRatio = std::min(mLowestPowerRatio, mAveragePower * 0.1 / mPeakPower);
    // The ratio only falls from 1000, so the automatic threshold only drops: a ratio of 0.01 gives
    // ln 0.01 ≈ −4.6, about −40 dB.
    threshold = std::log(mLowestPowerRatio);
  }
  const double l = std::log(std::max(v, 1e-6));
  const double slope = mFullRatio ? 1.0 : -mRatioFactor;
  const double overshoot = l - threshold;
  const double offset = threshold * 0.5 * slope;
  const double knee = mFullRatio ? std::max(0.0, -(mGainState + offset)) : mKnee;
  double y = 0.0;
  // With a knee of 0 both tests compare against 0, so the division is never reached.
  if (overshoot >= knee / 2)
    y = overshoot;
  else if (overshoot > -knee / 2)
    y = (knee / 2 + overshoot) * (knee / 2 + overshoot) * 0.5 / knee;
  // Ratio 20 (slope 1), a threshold of −20 dB (−2.303) and a level of 1 give a change of −2.303
  // and a gain of 0.1, holding the output at the threshold.
  const double change = -slope * y;
  mGainState = mGainSmoother.process(std::fabs(change - offset));
  const double e = mAutoMakeup ? change - (offset + mGainState) : change + mMakeup;
  return std::exp(e);
}
