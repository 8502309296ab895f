#include "analysis/k_weighted_meters.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double kAbsoluteGateLUFS = -70.0;
constexpr double kRelativeGateFactor = 0.1; // -10 LU
constexpr std::size_t kStepsPerBlock = 4;

std::vector<k_weighting::Filter> filtersFor(int channels, int sampleRate)
{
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
  mBlocks.reserve(frames / mStepFrames + 1);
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
  if (mFramesInStep == mStepFrames)
    closeStep();
}

// In runs that end where a 100 ms step does.
template <class Energies> void IntegratedLoudness::add(std::size_t frames, Energies energiesOf)
{
  for (std::size_t done = 0; done < frames;)
  {
    const std::size_t run =
        std::min({frames - done, mStepFrames - mFramesInStep, k_weighting::FrameEnergies::kFrames});
    const double* energies = energiesOf(done, run);
    continueStep(std::accumulate(energies, energies + run, mStepEnergy), run);
    done += run;
  }
}

void IntegratedLoudness::closeStep()
{
  std::rotate(mLastSteps.begin(), mLastSteps.begin() + 1, mLastSteps.end());
  mLastSteps.back() = mStepEnergy;
  mStepEnergy = 0.0;
  mFramesInStep = 0;
  if (++mSteps < kStepsPerBlock)
    return;
  const double energy = (((mLastSteps[0] + mLastSteps[1]) + mLastSteps[2]) + mLastSteps[3]) /
                        static_cast<double>(mStepFrames * kStepsPerBlock);
  // A NaN block fails the gate.
  if (energy >= k_weighting::energyOf(kAbsoluteGateLUFS))
    mBlocks.push_back(energy);
}

double IntegratedLoudness::lufs() const
{
  if (mBlocks.empty())
    return -HUGE_VAL;
  const double mean =
      std::accumulate(mBlocks.begin(), mBlocks.end(), 0.0) / static_cast<double>(mBlocks.size());
  const double threshold = mean * kRelativeGateFactor;
  double sum = 0.0;
  std::size_t count = 0;
  for (const double energy : mBlocks)
    if (energy >= threshold)
    {
      sum += energy;
      ++count;
    }
  return count > 0 ? k_weighting::lufsOf(sum / static_cast<double>(count)) : -HUGE_VAL;
}

MomentaryLoudness::MomentaryLoudness(int channels, int sampleRate)
    : mFilters(filtersFor(channels, sampleRate)), mWeights(k_weighting::channelWeights(channels)),
      mWindow(k_weighting::framesPer100ms(sampleRate) * kStepsPerBlock, 0.0)
{
}

void MomentaryLoudness::addFrames(const double* const* channels, std::size_t frames)
{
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
      sum += energies[i] - window[i];
      window[i] = energies[i];
    }
    mSum = sum;
    done += run;
    mPosition += run;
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
  const double energy = mSum / static_cast<double>(mWindow.size());
  // NaN stays NaN.
  return energy <= 0.0 ? -HUGE_VAL : k_weighting::lufsOf(energy);
}
