/*
 * Filters each channel through a cascade with one state per section, redesigning while parameters
 * glide. doSetParams sets up a glide with mCurrent as the start, mStep per sample and mRemaining
 * as the samples left. process then advances mCurrent a chunk of at most 32 samples at a time and
 * reruns the design before filtering that chunk. run passes each chunk through the sections in
 * turn. mProcessed turns sets from immediate into gliding once a non-empty block has been
 * processed.
 */
#pragma once

#include "platform/dsp/filter.h"

#include <algorithm>
#include <array>
#include <complex>

namespace Dsp
{

// A design of `Channels` channels whose continuous parameters glide to a new value over
// `transitionSamples` samples, in straight lines, with the sections redesigned at least every
// 32 samples. The order and the sample rate switch at once, as does every set made before the
// first processed sample. Nothing is allocated after construction.
template <class DesignClass, int Channels, class StateType = DirectFormII>
class SmoothedFilterDesign final : public Filter
{
public:
  explicit SmoothedFilterDesign(int transitionSamples)
      : mTransitionSamples(std::max(transitionSamples, 0))
  {
    // This runs before any processing, so the defaults take effect at once with no glide.
    setParams(getDefaultParams());
  }

  Kind getKind() const override { return DesignClass::kind; }
  int getNumParams() const override { return static_cast<int>(DesignClass::params.size()); }
  ParamID getParamId(int index) const override
  {
    return DesignClass::params[static_cast<std::size_t>(index)];
  }
  int getNumChannels() const override { return Channels; }

  void reset() override
  {
    for (auto& channel : mState)
      for (StateType& state : channel)
        state.reset();
  }

  void process(int numSamples, double* const* arrayOfChannels) override
  {
    int done = 0;
    while (done < numSamples)
    {
      int chunk = numSamples - done;
      if (mRemaining > 0)
      {
        // A glide of 100 samples runs as chunks of 32, 32, 32 and 4. Each redesign uses the values
        // reached at the end of its chunk.
        chunk = std::min({chunk, kRedesignInterval, mRemaining});
        mRemaining -= chunk;
        for (int i = 0; i < getNumParams(); ++i)
          mCurrent[i] = mRemaining == 0 ? mParams[i] : mCurrent[i] + mStep[i] * chunk;
        DesignClass::design(mCurrent, mCascade);
      }
      // Without a glide the rest of the block is one chunk using the cascade as last designed.
      for (int c = 0; c < Channels; ++c)
        run(mState[static_cast<std::size_t>(c)], arrayOfChannels[c] + done, chunk);
      done += chunk;
    }
    mProcessed = mProcessed || numSamples > 0;
  }

  std::complex<double> response(double normalizedFrequency) const override
  {
    // Designs the target parameters into a local cascade, so the reported response is the glide's
    // destination and mCascade is left untouched.
    Cascade target;
    DesignClass::design(mParams, target);
    return target.response(normalizedFrequency);
  }

private:
  static constexpr int kRedesignInterval = 32;

  static bool glides(ParamID id) { return id != idSampleRate && id != idOrder; }

  void doSetParams(const Params& parameters) override
  {
    // Before the first non-empty block, or with a zero transition, the new values apply at once.
    if (!mProcessed || mTransitionSamples == 0)
    {
      mCurrent = parameters;
      mRemaining = 0;
      DesignClass::design(mCurrent, mCascade);
      return;
    }
    for (int i = 0; i < getNumParams(); ++i)
    {
      const bool glide = glides(getParamId(i));
      if (!glide)
        mCurrent[i] = parameters[i];
      // Sample rate and order jump. Each gliding parameter steps from its present value, so a set
      // made mid-glide restarts the glide from where it is toward the new target.
      mStep[i] = glide ? (parameters[i] - mCurrent[i]) / mTransitionSamples : 0.0;
    }
    mRemaining = mTransitionSamples;
    DesignClass::design(mCurrent, mCascade);
  }

  void run(std::array<StateType, Cascade::maxStages>& states, double* samples, int n)
  {
    // Each section filters the whole chunk before the next one starts, using that channel's state
    // for the same section index.
    for (int s = 0; s < mCascade.numStages; ++s)
    {
      const Biquad& section = mCascade.stages[static_cast<std::size_t>(s)];
      StateType& state = states[static_cast<std::size_t>(s)];
      for (int i = 0; i < n; ++i)
        samples[i] = state.process(samples[i], section);
    }
  }

  int mTransitionSamples;
  int mRemaining = 0;
  bool mProcessed = false;
  Params mCurrent;
  Params mStep;
  Cascade mCascade;
  std::array<std::array<StateType, Cascade::maxStages>, Channels> mState{};
};

} // namespace Dsp
