/*
 * Turns loudness measured with libebur128 into a linear gain toward a target. AutoGainBase holds
 * the gain logic and calls init, addFrames and getLoudness, which AutoGainLUFS and its integrated
 * and momentary variants supply. Planar input is interleaved into a reused buffer and fed to the
 * ebur128 state under a mutex. setSampleRate builds that state and resets the gain. The gain is
 * recomputed only when loudness reaches a new maximum at or above the floor, so a changed target
 * takes effect at the next such reading.
 */
#include "analysis/loudness_meters.h"

#include "analysis/decibels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace
{
constexpr double kMaxBoostDB = 30.0;
constexpr double kIntegratedFloorLUFS = -70.0;
constexpr double kNotMeasuredLUFS = -100.0;

// Channel roles by channel count. Four and seven channels keep the library's default map.
std::span<const int> channelRoles(int channels)
{
  static constexpr int kMono[] = {EBUR128_CENTER};
  static constexpr int kStereo[] = {EBUR128_LEFT, EBUR128_RIGHT};
  static constexpr int kThree[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER};
  static constexpr int kFive[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER,
                                  EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  // EBUR128_UNUSED keeps the fourth channel out of the loudness sum.
  static constexpr int kSix[] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                                 EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  switch (channels)
  {
  case 1:
    return kMono;
  case 2:
    return kStereo;
  case 3:
    return kThree;
  case 5:
    return kFive;
  case 6:
    return kSix;
  default:
    // An empty span makes init's loop skip ebur128_set_channel, leaving the library's default map.
    return {};
  }
}
template <std::size_t ChannelCount>
void interleaveFixed(const double* const* channels, std::size_t frames, double* destination)
{
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < ChannelCount; ++c)
      destination[f * ChannelCount + c] = channels[c][f];
}

// Frame by frame with the channel count known at compile time, so the copy vectorises.
void interleave(const double* const* channels, std::size_t channelCount, std::size_t frames,
                double* destination)
{
  switch (channelCount)
  {
  case 1:
    return interleaveFixed<1>(channels, frames, destination);
  case 2:
    return interleaveFixed<2>(channels, frames, destination);
  case 3:
    return interleaveFixed<3>(channels, frames, destination);
  case 4:
    return interleaveFixed<4>(channels, frames, destination);
  case 5:
    return interleaveFixed<5>(channels, frames, destination);
  case 6:
    return interleaveFixed<6>(channels, frames, destination);
  default:
    return interleaveFixed<7>(channels, frames, destination);
  }
}
} // namespace

double AutoGainBase::getLoudness()
{
  return mLoudness;
}

void AutoGainBase::setSampleRate(int sampleRate)
{
  mSampleRate = sampleRate;
  init(sampleRate);
  // Unity gain and a -100 last reading let the first reading at or above the floor set the gain.
  mGain = 1.0;
  mLastLoudness = kNotMeasuredLUFS;
  reset();
}

void AutoGainBase::updateGain(double targetLUFS)
{
  mTarget = targetLUFS;
  refreshGain();
}

void AutoGainBase::refreshGain()
{
  const double loudness = getLoudness();
  mLoudness = loudness;
  // A reading counts only if it beats the highest one so far and reaches mFloor; a -inf momentary
  // reading fails both. With target -24 and loudness -40, the boost is 16 dB; at -70 the 46 dB
  // asked for is capped at 30. Cuts have no cap.
  if (loudness > mLastLoudness && loudness >= mFloor)
  {
    mLastLoudness = loudness;
    const double correctionDB = std::min(mTarget - loudness, kMaxBoostDB);
    mGain = std::exp(correctionDB * kDBToLinear);
  }
}

void AutoGainBase::processAndUpdate(const double* const* channels, int frames)
{
  addFrames(channels, frames);
  refreshGain();
}

void AutoGainBase::processBuffers(std::vector<std::vector<double>>&& channels)
{
  const std::size_t wanted = static_cast<std::size_t>(std::max(mNumChannels, 1));
  // Needs at least max(mNumChannels, 1) buffers with the first non-empty, and every buffer at
  // least as long as the first, whose length sets the frame count; otherwise nothing is measured.
  if (channels.size() >= wanted && !channels.front().empty())
  {
    const std::size_t frames = channels.front().size();
    const bool allLongEnough = std::all_of(channels.begin(), channels.end(),
                                           [frames](const auto& c) { return c.size() >= frames; });
    if (allLongEnough)
    {
      std::vector<const double*> pointers;
      pointers.reserve(channels.size());
      for (const auto& channel : channels)
        pointers.push_back(channel.data());
      processAndUpdate(pointers.data(), static_cast<int>(frames));
    }
  }
  // The buffers are released whether or not they were measured.
  channels.clear();
  channels.shrink_to_fit();
}

void AutoGainLUFS::init(int sampleRate)
{
  // Cleared first so a skipped or failed init leaves no meter, which addFrames and both
  // getLoudness variants check for.
  mState.reset();
  if (sampleRate <= 0 || !hasValidChannelCount())
    return;
  mState.reset(ebur128_init(static_cast<unsigned>(mNumChannels),
                            static_cast<unsigned long>(sampleRate), mMode));
  if (mState)
  {
    const auto roles = channelRoles(mNumChannels);
    for (std::size_t c = 0; c < roles.size(); ++c)
      ebur128_set_channel(mState.get(), static_cast<unsigned>(c), roles[c]);
  }
}

void AutoGainLUFS::reset()
{
  // init takes no lock itself; reset holds the mutex across the rebuild so addFrames never sees it
  // half done.
  std::lock_guard lock(mMutex);
  mState.reset();
  init(mSampleRate);
}

void AutoGainLUFS::addFrames(const double* const* channels, int frames)
{
  std::lock_guard lock(mMutex);
  if (!mState || !hasValidChannelCount() || frames <= 0)
    return;
  const std::size_t channelCount = static_cast<std::size_t>(mNumChannels);
  const std::size_t frameCount = static_cast<std::size_t>(frames);
  // The buffer only grows, so later blocks of equal or smaller size reuse it.
  if (mInterleaved.size() < channelCount * frameCount)
    mInterleaved.resize(channelCount * frameCount, 0.0);
  interleave(channels, channelCount, frameCount, mInterleaved.data());
  ebur128_add_frames_double(mState.get(), mInterleaved.data(), frameCount);
}

double AutoGainLUFSIntegrated::getLoudness()
{
  if (!mState)
    return kIntegratedFloorLUFS;
  double loudness = kNotMeasuredLUFS;
  ebur128_loudness_global(mState.get(), &loudness);
  // Readings below -70 and non-finite ones are raised to -70.
  return std::isfinite(loudness) ? std::max(kIntegratedFloorLUFS, loudness) : kIntegratedFloorLUFS;
}

double AutoGainLUFSMomentary::getLoudness()
{
  // Unlike the integrated variant, no floor is applied and a non-finite value is returned
  // unchanged.
  if (!mState)
    return kNotMeasuredLUFS;
  double loudness = kNotMeasuredLUFS;
  ebur128_loudness_momentary(mState.get(), &loudness);
  return loudness;
}
