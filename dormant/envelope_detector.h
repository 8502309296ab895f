#pragma once

#include "dormant/level_follower.h"

#include <vector>

// A feed-forward downward compressor: follows the level of the mono sum of its key signal (the
// input or an external side-chain), turns it into a gain in the natural-log domain (threshold,
// ratio, soft knee, make-up) and multiplies every input channel by it, sample by sample.
// Options adapt the detector's attack and release to the programme, derive the threshold from
// the signal, give full ratio with an automatic knee, and make up the gain automatically.
// Belongs to the thread that processes audio.
class EnvelopeDetector
{
public:
  // Adaptive attack and release times, in ms, at a power ratio of 0 and of 1.
  EnvelopeDetector(double lowRatioAttackMs, double highRatioAttackMs, double lowRatioReleaseMs,
                   double highRatioReleaseMs);

  void setSampleRate(double rate);
  void setChannelCount(int count) { mChannelCount = count; }
  // Channel arrays of the external key; used while the side-chain option is on.
  void setSidechainChannels(double** channels) { mSidechain = channels; }
  // A negative length counts as 0.
  void setHistoryLength(int length);
  void setAttackMs(double ms);
  void setReleaseMs(double ms);
  void setThresholdDb(double dB) { mThreshold = DbToLog(dB); }
  void setKneeDb(double dB) { mKnee = DbToLog(dB); }
  void setMakeupDb(double dB) { mMakeup = DbToLog(dB); }
  // Slope (ratio - 1) / 19: ratio 1 leaves the level alone, 20 holds it at the threshold.
  void setRatio(double ratio) { mRatioFactor = kOneNineteenth - ratio * kOneNineteenth; }
  void setAdaptiveAttack(bool on) { mAdaptiveAttack = on; }
  void setAdaptiveRelease(bool on) { mAdaptiveRelease = on; }
  void setFullRatio(bool on) { mFullRatio = on; }
  void setAutoMakeup(bool on) { mAutoMakeup = on; }
  void setAutoThreshold(bool on) { mAutoThreshold = on; }
  void setSidechain(bool on) { mSidechainOn = on; }
  bool isSidechain() const { return mSidechainOn; }

  double getMinGain() const { return mBlockMinGain; }
  double getBlockPeak() const { return mBlockPeak; }
  // The mono key of the last block, frame by frame (as far as the history reaches).
  const std::vector<double>& getHistory() const { return mHistory; }

  // Compresses a block in place. A block with no channels passes untouched.
  void process(double** channels, int nFrames);
  // One step of the gain computer for a key level; returns a linear gain.
  double computeGain(double level);

private:
  static constexpr double kOneNineteenth = 0.05263157894736842;
  static constexpr double kLn10 = 2.302585092994046;
  static double DbToLog(double dB) { return dB * 0.05 * kLn10; }

  void trackPower(double** key, int nFrames);
  double adaptiveAttack();
  double adaptiveRelease(double attack);

  double mGainState = 0.0;
  double mBlockMinGain = 1.0;
  double mSampleRate = 44100.0;
  double mAttack = 100.0;
  double mRelease = 100.0;
  double mThreshold = 0.0;
  double mRatioFactor = 0.0;
  double mKnee = 0.0;
  double mMakeup = 0.0;
  double mBlockPeak = 0.0;
  std::vector<double> mHistory;
  double** mSidechain = nullptr;
  bool mAdaptiveAttack = false;
  bool mAdaptiveRelease = false;
  bool mFullRatio = false;
  bool mAutoMakeup = false;
  bool mAutoThreshold = false;
  bool mSidechainOn = false;
  int mChannelCount = 0;
  double mPowerSmoothing = 0.01;
  double mAveragePower = 0.0;
  double mPeakPower = 0.0;
  double mLowestPowerRatio = 1000.0;
  double mLowRatioAttack;
  double mHighRatioAttack;
  double mLowRatioRelease;
  double mHighRatioRelease;
  double mComputedAttack = 1.0;
  double mComputedRelease = 1.0;
  double mAttackInUse = 0.0;
  double mReleaseInUse = 0.0;
  double mAttackSensitivity = 1.0;
  double mReleaseSensitivity = 1.0;
  LevelFollower mLevelDetector;
  // Its sample rate is never set: it follows its input at once.
  LevelFollower mGainSmoother;
};
