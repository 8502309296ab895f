#pragma once

#include "analysis/k_weighting.h"

#include <array>
#include <cstddef>
#include <vector>

// BS.1770-4 loudness of planar audio, measured here rather than by libebur128 where the
// analysis needs it cheaply. Channel maps and weights are those of the libebur128 meters in
// loudness_meters.h; both meters take 1..7 channels.

// Gated integrated loudness: 400 ms blocks every 100 ms, absolute gate -70 LUFS, relative gate
// -10 LU. Only whole blocks count. The block energies are kept as sums of 100 ms steps, so
// every sample is squared and summed once.
class IntegratedLoudness
{
public:
  // Where a meter stood after its first frames: the steps it had closed and the energy so far
  // of the open one.
  struct Mark
  {
    std::size_t closedSteps = 0;
    double openStepEnergy = 0.0;
  };

  IntegratedLoudness(int channels, int sampleRate);

  // Room for the steps of a track of this many frames, so that adding them never allocates.
  void reserveFor(std::size_t frames);
  void addFrames(const double* const* channels, std::size_t frames);
  // Takes the energy of each frame: its K-weighted samples' weighted squares, summed.
  void addEnergies(const double* energies, std::size_t frames);
  // For callers that sum the frames' energies themselves, in frame order as addEnergies does:
  // the frames the open 100 ms step still takes, the sum of its energies so far, and the step
  // continued by frames (at most those it still takes) whose energies, added one by one to
  // stepEnergy(), gave stepEnergy.
  std::size_t framesLeftInStep() const { return mStepFrames - mFramesInStep; }
  double stepEnergy() const { return mStepEnergy; }
  void continueStep(double stepEnergy, std::size_t frames);
  // The gated loudness in LUFS; -infinity when no block passes the gates.
  double lufs() const;

  Mark mark() const { return {mStepEnergies.size(), mStepEnergy}; }
  // The gated loudness of this meter's frames with those before the mark (taken of this meter)
  // replaced by the start's: another meter that has measured as many frames.
  double lufsWithStart(const Mark& mark, const IntegratedLoudness& start) const;

private:
  template <class Energies> void add(std::size_t frames, Energies energiesOf);
  void closeStep();

  std::vector<k_weighting::Filter> mFilters;
  std::vector<double> mWeights;
  std::size_t mStepFrames;
  std::size_t mFramesInStep = 0;
  double mStepEnergy = 0.0;
  std::vector<double> mStepEnergies; // of every closed step
  k_weighting::FrameEnergies mEnergies;
};

// Momentary loudness of the last 400 ms (zeros before the first frame), kept as a running sum
// of weighted squares that is summed afresh once per 400 ms, so rounding cannot build up.
class MomentaryLoudness
{
public:
  MomentaryLoudness(int channels, int sampleRate);
  // A meter of no channels, which holds no memory and reads silence.
  MomentaryLoudness() = default;

  void addFrames(const double* const* channels, std::size_t frames);
  // In LUFS; -infinity for silence.
  double lufs() const;

private:
  std::vector<k_weighting::Filter> mFilters;
  std::vector<double> mWeights;
  std::vector<double> mWindow; // energy of each frame of the last 400 ms
  k_weighting::FrameEnergies mEnergies;
  std::size_t mPosition = 0;
  double mSum = 0.0;
};
