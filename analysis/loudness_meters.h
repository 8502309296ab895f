#pragma once

#include <ebur128.h>
#include <memory>
#include <mutex>
#include <vector>

// Loudness meters over libebur128. Each turns its reading into the linear gain that would
// bring the signal to a target loudness. Owners set the public fields (channel count, floor)
// directly before configuring the meter and read the gain and loudness directly afterwards.
class AutoGainBase
{
public:
  virtual ~AutoGainBase() = default;

  virtual double getLoudness();
  virtual void addFrames(const double* const* channels, int frames) = 0;
  virtual void init(int sampleRate) = 0;
  virtual void reset() = 0;

  // Configures the meter for a rate and starts the measurement and the gain afresh.
  void setSampleRate(int sampleRate);
  // Stores the target loudness and applies the gain rule.
  void updateGain(double targetLUFS);
  // Applies the gain rule with the stored target.
  void refreshGain();
  void processAndUpdate(const double* const* channels, int frames);
  // Feeds the given per-channel buffers and releases them; the container always ends empty.
  void processBuffers(std::vector<std::vector<double>>&& channels);

  // Until updateGain sets one, the target is the analysis' normalisation level.
  double mTarget = -24.0;
  double mLoudness = -120.0;
  double mGain = 1.0;
  // Highest loudness that has updated mGain; the gain follows the loudest reading.
  double mLastLoudness = -100.0;
  double mFloor = -120.0;
  int mNumChannels = 0;
  int mSampleRate = 44100;

protected:
  std::mutex mMutex;
};

class AutoGainLUFS : public AutoGainBase
{
public:
  void addFrames(const double* const* channels, int frames) override;
  void init(int sampleRate) override;
  void reset() override;

protected:
  explicit AutoGainLUFS(int mode) : mMode(mode) {}

  struct StateDeleter
  {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
  };

  // A meter measures 1 to 7 channels; with any other count it has no state and feeds nothing.
  bool hasValidChannelCount() const { return mNumChannels >= 1 && mNumChannels <= 7; }

  int mMode;
  std::unique_ptr<ebur128_state, StateDeleter> mState;
  std::vector<double> mInterleaved;
};

// Gated integrated loudness, never below -70 LUFS.
class AutoGainLUFSIntegrated : public AutoGainLUFS
{
public:
  AutoGainLUFSIntegrated() : AutoGainLUFS(EBUR128_MODE_I) {}
  double getLoudness() override;
};

// Momentary (400 ms) loudness: -100 without a state or on a library error, -inf for silence.
class AutoGainLUFSMomentary : public AutoGainLUFS
{
public:
  AutoGainLUFSMomentary() : AutoGainLUFS(EBUR128_MODE_M | EBUR128_MODE_HISTOGRAM) {}
  double getLoudness() override;
};
