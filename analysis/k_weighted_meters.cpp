/*
 * Both meters K-weight each channel with its own filter state and reduce every frame to one
 * weighted energy through FrameEnergies, in runs of at most FrameEnergies::kFrames.
 * IntegratedLoudness sums those energies into 100 ms steps and gates the 400 ms blocks of four
 * consecutive steps only when lufs is asked for. MomentaryLoudness keeps the last 400 ms of frame
 * energies in a ring with a running sum.
 */
#include "analysis/k_weighted_meters.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double kAbsoluteGateLUFS = -70.0;
constexpr double kRelativeGateFactor = 0.1; // -10 LU
constexpr std::size_t kStepsPerBlock = 4;

// The gated loudness of the 400 ms blocks that the 100 ms steps' energies make.
double gatedLufs(const std::vector<double>& steps, std::size_t stepFrames)
{
  // The -70 LUFS gate is turned into a mean block energy once, so all comparisons stay in energy.
  const double absoluteGate = k_weighting::energyOf(kAbsoluteGateLUFS);
  const double blockFrames = static_cast<double>(stepFrames * kStepsPerBlock);
  // Visits the energy of each block above the absolute gate; a NaN block fails it.
  const auto forEachBlock = [&](auto visit)
  {
    // Blocks overlap by three steps (steps 0-3, 1-4, ...), so n steps make n - 3 blocks and fewer
    // than four make none.
    for (std::size_t last = kStepsPerBlock - 1; last < steps.size(); ++last)
    {
      const double energy =
          (((steps[last - 3] + steps[last - 2]) + steps[last - 1]) + steps[last]) / blockFrames;
      if (energy >= absoluteGate)
        visit(energy);
    }
  };
  double sum = 0.0;
  std::size_t count = 0;
  forEachBlock([&](double energy) { sum += energy, ++count; });
  if (count == 0)
    return -HUGE_VAL;
  // The relative gate is the mean gated energy times 0.1: blocks of 1.0 and 0.05 give a mean of
  // 0.525 and a threshold of 0.0525, so only the first counts in the second pass.
  const double threshold = sum / static_cast<double>(count) * kRelativeGateFactor;
  sum = 0.0;
  count = 0;
  forEachBlock(
      [&](double energy)
      {
        if (energy >= threshold)
          sum += energy, ++count;
      });
  return count > 0 ? k_weighting::lufsOf(sum / static_cast<double>(count)) : -HUGE_VAL;
}

std::vector<k_weighting::Filter> filtersFor(int channels, int sampleRate)
{
  // Each channel gets its own copy of one design, so channels keep separate filter state.
  return std::vector<k_weighting::Filter>(static_cast<std::size_t>(channels),
                                          k_weighting::Filter(k_weighting::design(sampleRate)));
}

} // namespace

IntegratedLoudness::IntegratedLoudness(int channels, int sampleRate)
    : mFilters(filtersFor(channels, sampleRate)), mWeights(k_weighting::channelWeights(channels)),
      mStepFrames(k_weighting::framesPer100ms(sampleRate))
{
}

void IntegratedLoudness::reserveFor(std::size_t frames)
{
  // One step per mStepFrames frames plus one for the remainder, so closeStep's push_back does not
  // reallocate for a track of this length.
  mStepEnergies.reserve(frames / mStepFrames + 1);
}

void IntegratedLoudness::addFrames(const double* const* channels, std::size_t frames)
{
  add(frames, [&](std::size_t offset, std::size_t run)
      { return mEnergies.of(mFilters, mWeights, channels, offset, run); });
}

void IntegratedLoudness::addEnergies(const double* energies, std::size_t frames)
{
  add(frames, [energies](std::size_t offset, std::size_t) { return energies + offset; });
}

void IntegratedLoudness::continueStep(double stepEnergy, std::size_t frames)
{
  mStepEnergy = stepEnergy;
  mFramesInStep += frames;
  // The step closes exactly on its last frame, since add's runs never pass the step's end.
  if (mFramesInStep == mStepFrames)
    closeStep();
}

// In runs that end where a 100 ms step does.
template <class Energies> void IntegratedLoudness::add(std::size_t frames, Energies energiesOf)
{
  for (std::size_t done = 0; done < frames;)
  {
    // A run ends at the step boundary, so its energies fall in one step: with steps of 4800 frames
    // and 4700 already in the open one, the next run is at most 100 frames.
    const std::size_t run =
        std::min({frames - done, mStepFrames - mFramesInStep, k_weighting::FrameEnergies::kFrames});
    const double* energies = energiesOf(done, run);
    // The sum starts from the step's energy so far, adding frame by frame in order as continueStep
    // requires of its callers.
    continueStep(std::accumulate(energies, energies + run, mStepEnergy), run);
    done += run;
  }
}

void IntegratedLoudness::closeStep()
{
  mStepEnergies.push_back(mStepEnergy);
  mStepEnergy = 0.0;
  mFramesInStep = 0;
}

double IntegratedLoudness::lufs() const
{
  return gatedLufs(mStepEnergies, mStepFrames);
}

// The step that holds the mark is shared: the start's part of it, and what this meter added to
// it after the mark.
double IntegratedLoudness::lufsWithStart(const Mark& mark, const IntegratedLoudness& start) const
{
  std::vector<double> steps = start.mStepEnergies;
  if (mStepEnergies.size() > mark.closedSteps)
  {
    // The mark's step joins the start's open energy to what this meter added after the mark; when
    // this meter has not closed that step, only the start's closed steps are gated.
    steps.push_back(start.mStepEnergy + (mStepEnergies[mark.closedSteps] - mark.openStepEnergy));
    steps.insert(steps.end(),
                 mStepEnergies.begin() + static_cast<std::ptrdiff_t>(mark.closedSteps) + 1,
                 mStepEnergies.end());
  }
  return gatedLufs(steps, mStepFrames);
}

MomentaryLoudness::MomentaryLoudness(int channels, int sampleRate)
    : mFilters(filtersFor(channels, sampleRate)), mWeights(k_weighting::channelWeights(channels)),
      mWindow(k_weighting::framesPer100ms(sampleRate) * kStepsPerBlock, 0.0)
{
}

void MomentaryLoudness::addFrames(const double* const* channels, std::size_t frames)
{
  // A default-built meter has no window and ignores frames.
  if (mWindow.empty())
    return;
  for (std::size_t done = 0; done < frames;)
  {
    // Up to the end of the window's storage, where the sum is taken afresh.
    const std::size_t run =
        std::min({frames - done, mWindow.size() - mPosition, k_weighting::FrameEnergies::kFrames});
    const double* energies = mEnergies.of(mFilters, mWeights, channels, done, run);
    double* window = mWindow.data() + mPosition;
    double sum = mSum;
    for (std::size_t i = 0; i < run; ++i)
    {
      // The oldest energy in the window leaves the sum as the new one enters.
      sum += energies[i] - window[i];
      window[i] = energies[i];
    }
    mSum = sum;
    done += run;
    mPosition += run;
    // At the end of the storage the sum is taken afresh from the window, dropping accumulated
    // rounding; runs stop here so this falls between runs.
    if (mPosition == mWindow.size())
    {
      mPosition = 0;
      mSum = std::accumulate(mWindow.begin(), mWindow.end(), 0.0);
    }
  }
}

double MomentaryLoudness::lufs() const
{
  if (mWindow.empty())
    return -HUGE_VAL;
  // The mean runs over the whole 400 ms window, the zeros before the first frame included.
  const double energy = mSum / static_cast<double>(mWindow.size());
  // NaN stays NaN.
  return energy <= 0.0 ? -HUGE_VAL : k_weighting::lufsOf(energy);
}
