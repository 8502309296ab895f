#pragma once

#include <cstdint>

// Onset and level features of a whole track, condensed for the source classifier.
struct SourceFeatures
{
  double durationSeconds = 0.0;
  double onsetRate = 0.0;
  double meanCrest = 0.0;
  double meanSpectralFlux = 0.0;
  double activeFraction = 0.0;
  double meanEventDurationMs = 0.0;
  double onsetLowFraction = 0.0;
  double onsetHighFraction = 0.0;
  double lowTailRetention = 0.0;
  int32_t tailEventCount = 0;
  int32_t onsetCount = 0;
};

// Measures SourceFeatures on a mono mix cut into 10 ms hops. One thread feeds it, in time
// order; the counters are 64-bit so that tracks of any length count correctly.
class FeatureTracker
{
public:
  void reset(int sampleRate);
  // Feeds a block. With includeAudio clear the block counts as digital silence, so the time base
  // still advances.
  void processBlock(const double* const* channels, int numChannels, int frames, bool includeAudio);
  SourceFeatures finish() const;

private:
  void analyzeHop();
  void closeEvent();

  int32_t mRate = 1;
  int32_t mHop = 1;
  int32_t mSampleInHop = 0;
  int64_t mSamplesSinceOnset = 0;
  int64_t mHops = 0;
  int64_t mActiveHops = 0;
  int64_t mOnsets = 0;
  int64_t mEventHops = 0;
  int64_t mEvents = 0;
  bool mInEvent = false;
  bool mTailActive = false;
  int32_t mTailHop = 0;
  int32_t mTailHops = 0;
  int64_t mTailEvents = 0;
  double mCoef180 = 0.0, mCoef150 = 0.0, mCoef2500 = 0.0;
  double mLow180 = 0.0, mLow2500 = 0.0, mLow150 = 0.0;
  double mHopPeak = 0.0;
  // Sums of squares in the hop: mono, low, mid, high, sub-150 Hz.
  double mHopEnergy[5] = {};
  double mOnsetLowEnergy = 0.0;
  double mTailSum = 0.0;
  double mTailRetentionSum = 0.0;
  double mPrevBandRms[3] = {};
  double mPrevRms = 0.0;
  double mSlowRms = 0.0;
  double mOnsetRms = 0.0;
  double mCrestSum = 0.0, mFluxSum = 0.0;
  double mLowFractionSum = 0.0, mHighFractionSum = 0.0;
  double mEventDurationSumMs = 0.0;
};
