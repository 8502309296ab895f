#pragma once

#include "analysis/rbj_biquad.h"

#include <array>
#include <memory>
#include <mutex>

// Only even values name a filter; any other value makes the band pass audio untouched.
enum FilterBandType
{
  kLowPass = 0,
  kHighPass = 2,
  kPeakingEQ = 4,
  kLowShelf = 6,
  kHighShelf = 8,
  kBandPass = 10,
};

// One second-order band whose settings may change at any time. Coefficients are recomputed
// only after a change; each filter type keeps its own history per channel, so switching type
// and back resumes where that type left off.
class FilterBand
{
public:
  static constexpr int kMaxChannels = 2;

  FilterBand();

  void setSampleRate(int sampleRate);
  void setFrequency(int frequency);
  void setType(int type);
  // Changes of 0.001 or less (and NaN) are ignored.
  void setGain(double gainDB);
  void setQ(double q);
  void setChannels(int channels);
  void setEnabled(bool enabled) { mEnabled = enabled; }
  bool isEnabled() const { return mEnabled; }
  void markDirty() { mDirty = true; }

  void update();
  // Filters the first min(channels, 2) channels in place; a disabled band does nothing.
  void process(double* const* channels, int frames);
  // The filters process would run over two channels, for a chain of pairs run on the thread
  // that changes the band; none when the band filters fewer channels or would do nothing.
  std::array<RBJ::BiquadFilter*, 2> stereoPair();

  int frequency() const { return mFrequency; }

  // The coefficients a band of this type designs; a type that names no filter passes audio
  // unchanged.
  static RBJ::Coefficients coefficientsOf(int type, const RBJ::Design& design);

private:
  static constexpr int kTypeCount = 6;

  RBJ::BiquadFilter* filterFor(int channel);
  // Stores a changed setting and recomputes the coefficients.
  void changeSetting(int& setting, int value);
  // Changes of 0.001 or less, and NaN, are ignored.
  void changeSetting(double& setting, double value);

  int mSampleRate = 44100;
  int mNumChannels = 2;
  int mFrequency = 1000;
  double mGainDB = 0.0;
  double mQ = 0.707;
  int mType = kPeakingEQ;
  bool mEnabled = false;
  bool mDirty = true;
  std::array<std::array<std::unique_ptr<RBJ::BiquadFilter>, kMaxChannels>, kTypeCount> mFilters;
  std::mutex mMutex;
};
