#pragma once

#include "dormant/level_follower.h"
#include "platform/dsp/filter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>

// One equaliser band for one or two channels: fifteen filter types, each with an alternate
// filter that passes what the type acts on, optional modulation of frequency, Q and gain,
// tanh saturation, mid/side processing and a tilt type (14). Setters may run on any thread;
// they store and flag, and the thread that runs process applies them at its next block.
class eqBand
{
public:
  static constexpr int kNumTypes = 15;
  static constexpr int kTiltType = 14;
  static constexpr int kMaxChannels = 2;
  static constexpr int kMaxOrder = 8;
  static constexpr double kNoValue = -999.0;

  // The seed drives the per-channel modulation offsets drawn at every filter build.
  explicit eqBand(std::uint32_t seed = 1);
  virtual ~eqBand();
  eqBand(const eqBand&) = delete;
  eqBand& operator=(const eqBand&) = delete;

  // Types outside 0..14 are ignored.
  virtual void setType(int type);
  virtual void updateFrequency();
  virtual void updateQ();
  virtual void updateGain();

  // Rebuilds every filter (new offsets, order 2). A rate below 1 means 44100. Must not overlap
  // process or getMagnitude.
  void setSampleRate(int rate);
  void setFrequency(int hz);
  void setQ(double q);
  void setGain(double dB);
  // Clamped to 1..8.
  void setOrder(int order);
  void setAlternateBank(bool on);
  void setActive(bool on) { mActive = on; }
  void setSaturation(bool on) { mSaturation = on; }
  void setModulation(bool on) { mModulation = on; }
  void setBypass(bool on) { mBypass = on; }
  void setStereoMode(int mode) { mStereoMode = mode; }
  // A drive of 0 leaves the samples as they are.
  void setSaturationDrive(double drive) { mSaturationDrive = drive; }
  // Counts outside 1..2 are ignored.
  void setChannelCount(int count);

  int getType() const { return mType; }
  int getFrequency() const { return mFrequency; }
  bool isActive() const { return mActive; }
  bool getSaturation() const { return mSaturation; }
  bool getModulation() const { return mModulation; }
  bool getBypass() const { return mBypass; }
  bool getAlternateBank() const { return mAlternateBank; }
  int getStereoMode() const { return mStereoMode; }
  int getOrder() const { return mOrder; }
  // The gain, or -999 when the current type has no gain.
  double getGain() const;
  // Q, or -999 when the current type has none of Q, bandwidth or slope.
  double getQ() const;
  // The filter of a type and channel in bank A or B (for type 14's bank B: none).
  const Dsp::Filter* getFilter(int type, int channel, bool alternate) const;
  const Dsp::Filter* getTiltListenFilter(int channel, bool highPass) const;

  // Clears the state of every filter the band holds.
  void reset();
  // Filters a block in place.
  void process(double** channels, int nFrames);
  // Linear magnitude at a frequency in Hz. Runs pending updates: must not overlap process.
  double getMagnitude(double hz);

private:
  using FilterPtr = std::unique_ptr<Dsp::Filter>;
  using Bank = std::array<std::array<FilterPtr, kMaxChannels>, kNumTypes>;

  void createFilters();
  void raiseDirtyFlags();
  // Takes the raised flags, applies their updates and returns the type read for the block.
  int applyPendingUpdates();
  void applyOrder();
  // The current type's filter with the parameter, as the Q update picks it: 2, 3, 4 or 6.
  static int FirstQParam(const Dsp::Filter& filter);
  // The updates for a type, the flags already taken.
  void applyFrequency(int type);
  void applyQ(int type);
  void applyGain(int type);
  void setQParam(Dsp::Filter& filter, int type, int channel, double qc);
  void filterChannel(double* samples, int type, int channel, int nFrames);
  double tiltGain() const;
  Dsp::Filter& alternateTiltFilter(int channel);

  int mSampleRate = 44100;
  std::atomic<int> mChannelCount{2};
  std::atomic<bool> mFrequencyDirty{false};
  std::atomic<bool> mQDirty{false};
  std::atomic<bool> mGainDirty{false};
  std::atomic<bool> mOrderDirty{false};
  std::atomic<int> mFrequency{1000};
  std::atomic<int> mOrder{2};
  std::atomic<double> mGain{0.0};
  std::atomic<double> mQ{0.707};
  std::atomic<int> mStereoMode{0};
  std::atomic<int> mType{4};
  std::atomic<bool> mActive{false};
  std::atomic<bool> mSaturation{false};
  std::atomic<bool> mModulation{false};
  std::atomic<bool> mBypass{false};
  std::atomic<bool> mAlternateBank{false};
  std::atomic<double> mSaturationDrive{1.0};
  std::array<double, kMaxChannels> mRandomOffset{};
  std::array<double, kMaxChannels> mBlockPeak{};
  std::array<LevelFollower, kMaxChannels> mFollowers{};
  Bank mBankA;
  Bank mBankB;
  std::array<FilterPtr, kMaxChannels> mTiltListenHighPass;
  std::array<FilterPtr, kMaxChannels> mTiltListenLowPass;
  std::minstd_rand mRandom;
  std::mutex mLock;
};
