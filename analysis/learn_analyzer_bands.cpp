#include "analysis/decibels.h"
#include "analysis/frame_spectrum.h"
#include "analysis/k_weighted_meters.h"
#include "analysis/learn_analyzer.h"
#include "analysis/learn_rules.h"
#include "analysis/side_by_side_bands.h"
#include "analysis/stereo_chain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <span>

namespace
{
constexpr double kNormalisationTargetLUFS = -24.0;
constexpr double kMaxBoostDB = 30.0;
constexpr double kLoudnessFloorLUFS = -70.0;

// The reading of a whole track or of one band of it: never below the floor.
double readingOf(double lufs)
{
  return std::isfinite(lufs) ? std::max(kLoudnessFloorLUFS, lufs) : kLoudnessFloorLUFS;
}

struct BandConfiguration
{
  int type;
  double q;
};

// How each band shapes the sound in the chain, and how it isolates its region when measured.
constexpr BandConfiguration kEqConfiguration[] = {
    {kLowShelf, 0.7},  {kPeakingEQ, 0.5}, {kPeakingEQ, 0.5},
    {kPeakingEQ, 0.5}, {kPeakingEQ, 0.5}, {kHighShelf, 0.7},
};
constexpr BandConfiguration kMeasurementConfiguration[] = {
    {kLowPass, 0.7},  {kBandPass, 0.5}, {kBandPass, 0.5},
    {kBandPass, 0.5}, {kBandPass, 0.5}, {kHighPass, 0.7},
};

// The last two frames of each channel a sweep has passed on: all a filter that passes audio
// unchanged remembers of it.
class LastTwoFrames
{
public:
  explicit LastTwoFrames(int channels) : mFrames(static_cast<std::size_t>(channels))
  {
    for (std::size_t c = 0; c < mFrames.size(); ++c)
      mPointers[c] = mFrames[c].data();
  }

  void keep(const std::vector<std::vector<double>>& block, int length)
  {
    for (std::size_t c = 0; c < mFrames.size(); ++c)
    {
      const double* samples = block[c].data();
      mFrames[c] = length >= 2 ? std::array<double, 2>{samples[length - 2], samples[length - 1]}
                               : std::array<double, 2>{mFrames[c][1], samples[0]};
    }
  }
  // Hands them to a filter as the end of its input.
  void feed(FilterBand& band) { band.process(mPointers.data(), 2); }

private:
  std::vector<std::array<double, 2>> mFrames;
  std::array<double*, LearnAnalyzer::kMaxChannelPointers> mPointers{};
};

using Pointers = std::array<double*, LearnAnalyzer::kMaxChannelPointers>;

Pointers pointersTo(std::vector<std::vector<double>>& block)
{
  Pointers pointers{};
  for (std::size_t c = 0; c < block.size(); ++c)
    pointers[c] = block[c].data();
  return pointers;
}

void copyBlock(const std::vector<std::vector<double>>& from, std::vector<std::vector<double>>& to,
               int length)
{
  for (std::size_t c = 0; c < from.size(); ++c)
    std::copy_n(from[c].begin(), length, to[c].begin());
}

// Every channel, stereo side by side.
void kWeight(std::vector<k_weighting::Filter>& filters, double* const* channels, std::size_t frames)
{
  if (filters.size() == 2)
    return k_weighting::Filter::processPair(filters[0], channels[0], filters[1], channels[1],
                                            frames);
  for (std::size_t c = 0; c < filters.size(); ++c)
    filters[c].process(channels[c], frames);
}

// The isolating filters of the bands at the rate.
std::array<RBJ::Coefficients, SideBySideBands::kBands> restingBandCoefficients(int sampleRate)
{
  std::array<RBJ::Coefficients, SideBySideBands::kBands> coefficients;
  for (std::size_t b = 0; b < coefficients.size(); ++b)
  {
    const BandConfiguration& band = kMeasurementConfiguration[b];
    coefficients[b] = FilterBand::coefficientsOf(
        band.type, {sampleRate, static_cast<int>(learn_rules::kBandFrequency[b]), band.q, 0.0});
  }
  return coefficients;
}

// Whether every sample of the block is finite: a finite sample times zero is zero, any other is
// not a number, and a sum of such products tells which, two lanes at a time.
bool allFinite(const std::vector<std::vector<double>>& block, int length)
{
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  Pair first{}, second{};
  for (const auto& channel : block)
  {
    const double* samples = channel.data();
    int i = 0;
    for (; i + 4 <= length; i += 4)
    {
      Pair a, b;
      std::memcpy(&a, samples + i, sizeof a);
      std::memcpy(&b, samples + i + 2, sizeof b);
      first += a * 0.0;
      second += b * 0.0;
    }
    for (; i < length; ++i)
      first[0] += samples[i] * 0.0;
  }
  const Pair sum = first + second;
  return sum[0] == 0.0 && sum[1] == 0.0;
}

// The first frame of the block with a sample that is not finite, or the block's length.
std::size_t firstNonFinite(const std::vector<std::vector<double>>& block, int length)
{
  std::size_t first = static_cast<std::size_t>(length);
  if (allFinite(block, length))
    return first;
  for (const auto& channel : block)
  {
    const auto end = channel.begin() + length;
    const auto found =
        std::find_if(channel.begin(), end, [](double x) { return !std::isfinite(x); });
    first = std::min(first, static_cast<std::size_t>(found - channel.begin()));
  }
  return first;
}

// Whole blocks of at least a second: a filter's state from before has died away after them.
std::size_t settlingFrames(int sampleRate)
{
  const int blocks = (sampleRate + LearnAnalyzer::kBlockFrames - 1) / LearnAnalyzer::kBlockFrames;
  return static_cast<std::size_t>(blocks) * LearnAnalyzer::kBlockFrames;
}

// The start of the block where the last settlingFrames of the track begin.
std::size_t tailStartOf(std::size_t frames, int sampleRate)
{
  const std::size_t settling = settlingFrames(sampleRate);
  return frames > settling
             ? (frames - settling) / LearnAnalyzer::kBlockFrames * LearnAnalyzer::kBlockFrames
             : 0;
}

int blockLength(std::size_t position, std::size_t frames)
{
  return static_cast<int>(std::min<std::size_t>(LearnAnalyzer::kBlockFrames, frames - position));
}
} // namespace

void LearnAnalyzer::assignDataToPtr(Audio* audio)
{
  if (!audio || audio->empty())
  {
    std::cerr << "ERROR: assignDataToPtr called with null or empty data" << std::endl;
    return;
  }
  const std::size_t count = std::min<std::size_t>(audio->size(), kMaxChannelPointers);
  for (std::size_t c = 0; c < count; ++c)
  {
    std::vector<double>& channel = (*audio)[c];
    if (channel.empty())
    {
      std::cerr << "WARNING: Channel " << c << " is empty or out of bounds" << std::endl;
      mChannelPointers[c] = nullptr;
    }
    else
      mChannelPointers[c] = channel.data();
  }
}

// Multiplying by 1 leaves every sample as it is, so one loop serves both readings. Sweeps read
// block after block, so the next block is fetched while this one is worked on.
void LearnAnalyzer::readBlock(std::size_t start, int count, bool normalised)
{
  const double gain = normalised ? mOfflineGain : 1.0;
  for (int c = 0; c < mTrack->channels(); ++c)
  {
    mTrack->read(c, start, count, gain, mChannelPointers[static_cast<std::size_t>(c)]);
    mTrack->prefetch(c, start + static_cast<std::size_t>(count), count);
  }
}

void LearnAnalyzer::configureBands()
{
  mHighPass.setType(kHighPass);
  mHighPass.setSampleRate(mSampleRate);
  for (int i = 0; i < kNumBands; ++i)
  {
    FilterBand& band = mBands[i];
    band.setType(kEqConfiguration[i].type);
    band.setQ(kEqConfiguration[i].q);
    band.setGain(mBandGainDB[i]);
    band.setSampleRate(mSampleRate);
    band.setFrequency(static_cast<int>(learn_rules::kBandFrequency[i]));
    band.setEnabled(true);
  }
}

void LearnAnalyzer::setCorrectionGains()
{
  std::array<double, kNumBands> gains;
  {
    std::lock_guard lock(mMutex);
    gains = mBandGainDB;
  }
  for (int i = 0; i < kNumBands; ++i)
    mBands[i].setGain(learn_rules::LimitCorrection(gains[i], mGainLimitDB));
}

double LearnAnalyzer::measureBandStreaming(int band)
{
  const std::size_t frames = mTrack->frames();
  IntegratedLoudness meter(mChannels, mSampleRate);
  meter.reserveFor(frames);
  return runCorrectionChain(band, 0, frames, &meter) ? readingOf(meter.lufs()) : -100.0;
}

// With every gain still 0 the chain is the band's flat measurement, whose filters' state from
// before has died away after the first second: the flat sweep's energies of the band serve from
// there on, and only the first second runs through the chain. Its last second runs too, to leave
// the filters where a whole pass would. A sample that is not finite would leave the filters'
// state not finite from there on, so such a track gets a whole pass.
double LearnAnalyzer::measureBandAtZeroGains(int band)
{
  const std::size_t frames = mTrack->frames();
  const std::size_t settling = settlingFrames(mSampleRate);
  const std::size_t tailStart = tailStartOf(frames, mSampleRate);
  if (tailStart < settling || mFirstNonFiniteFrame < frames)
    return measureBandStreaming(band);
  IntegratedLoudness start(mChannels, mSampleRate);
  start.reserveFor(settling);
  if (!runCorrectionChain(band, 0, settling, &start) ||
      !runCorrectionChain(band, tailStart, frames, nullptr))
    return -100.0;
  const auto b = static_cast<std::size_t>(band);
  return readingOf(mFlatMeters[b].lufsWithStart(mFlatMarks[b], start));
}

bool LearnAnalyzer::runCorrectionChain(int band, std::size_t start, std::size_t end,
                                       IntegratedLoudness* meter)
{
  {
    std::lock_guard lock(mMutex);
    mBands[band].setType(kMeasurementConfiguration[band].type);
    mBands[band].setQ(kMeasurementConfiguration[band].q);
  }
  // Stereo, the usual case, runs the chain and the meter's K-weighting as one chain of pairs.
  const bool stereo = mChannels == 2;
  std::vector<k_weighting::Filter> kWeighting(
      static_cast<std::size_t>(mChannels), k_weighting::Filter(k_weighting::design(mSampleRate)));
  const std::vector<double> weights = k_weighting::channelWeights(mChannels);
  std::vector<double> energies(stereo ? kBlockFrames : 0);
  setCorrectionGains();
  StereoChain chain;
  if (stereo)
  {
    chain.add(mHighPass);
    for (FilterBand& filter : mBands)
      chain.add(filter);
    chain.add(kWeighting);
  }
  for (std::size_t position = start; position < end; position += kBlockFrames)
  {
    if (isCancelled())
      return false;
    const int length = blockLength(position, end);
    const auto count = static_cast<std::size_t>(length);
    readBlock(position, length, true);
    if (!stereo)
    {
      mHighPass.process(mChannelPointers.data(), length);
      for (FilterBand& filter : mBands)
        filter.process(mChannelPointers.data(), length);
      if (meter)
        meter->addFrames(mChannelPointers.data(), count);
      continue;
    }
    chain.process(mChannelPointers.data(), length);
    if (!meter)
      continue;
    const double* left = mChannelPointers[0];
    const double* right = mChannelPointers[1];
    for (std::size_t i = 0; i < count; ++i)
      energies[i] = weights[0] * (left[i] * left[i]) + weights[1] * (right[i] * right[i]);
    meter->addEnergies(energies.data(), count);
  }
  return true;
}

// The first band's pass runs the high-pass and the band's filter from rest over the whole track.
// Only the last second of it (or, from a sample that is not finite on, all of it: such a sample
// leaves the filters' state not finite for good) shapes where it leaves them.
bool LearnAnalyzer::replayEndOfFirstBandPass()
{
  {
    std::lock_guard lock(mMutex);
    mBands[0].setType(kMeasurementConfiguration[0].type);
    mBands[0].setQ(kMeasurementConfiguration[0].q);
  }
  const std::size_t frames = mTrack->frames();
  const std::size_t start = std::min(tailStartOf(frames, mSampleRate),
                                     mFirstNonFiniteFrame / kBlockFrames * kBlockFrames);
  for (std::size_t position = start; position < frames; position += kBlockFrames)
  {
    if (isCancelled())
      return false;
    const int length = blockLength(position, frames);
    readBlock(position, length, true);
    mHighPass.process(mChannelPointers.data(), length);
    mBands[0].process(mChannelPointers.data(), length);
  }
  return true;
}

// Each band's own pass would K-weight the band afresh after the high-pass and its isolating
// filter: the first from rest, every later one from where the first pass left the high-pass.
// Filters from rest commute, so one K-weighted copy of the track, through a high-pass and the
// isolating filters from rest, serves every band, the later ones once that high-pass state has
// died away (within a second). Their first second is measured as their passes measure it, and
// their chain also runs over the last second, which leaves its filters in the state the
// corrections start from.
bool LearnAnalyzer::measureBandsTogether(BandLoudness& flat)
{
  constexpr int kLater = 1; // the bands whose passes start where the first left the high-pass
  constexpr int kFeedingLastShelf = kNumBands - 2; // the band in front of the last in the chain
  {
    std::lock_guard lock(mMutex);
    configureBands();
    for (int b = kLater; b < kNumBands; ++b)
    {
      mBands[b].setType(kMeasurementConfiguration[b].type);
      mBands[b].setQ(kMeasurementConfiguration[b].q);
    }
  }
  FilterBand restingHighPass;
  configureRestingHighPass(restingHighPass);
  SideBySideBands restingBands(restingBandCoefficients(mSampleRate),
                               k_weighting::channelWeights(mChannels));
  std::vector<k_weighting::Filter> kWeighting(
      static_cast<std::size_t>(mChannels), k_weighting::Filter(k_weighting::design(mSampleRate)));

  const std::size_t frames = mTrack->frames();
  const std::size_t settling = settlingFrames(mSampleRate);
  const std::size_t tailStart = tailStartOf(frames, mSampleRate);
  std::vector<IntegratedLoudness>& meters = mFlatMeters;
  meters.assign(kNumBands, IntegratedLoudness(mChannels, mSampleRate));
  for (IntegratedLoudness& meter : meters)
    meter.reserveFor(frames);
  const Pointers band = pointersTo(mBandBlock), weighted = pointersTo(mWeightedBlock);
  LastTwoFrames highPassed(mChannels), lastShelfInput(mChannels);
  // Stereo, the usual case, runs the K-weighting and the resting high-pass as one chain.
  StereoChain weightingChain;
  if (mChannels == 2)
  {
    weightingChain.add(kWeighting);
    weightingChain.add(restingHighPass);
  }

  for (std::size_t position = 0; position < frames; position += kBlockFrames)
  {
    if (isCancelled())
      return false;
    const int length = blockLength(position, frames);
    const auto count = static_cast<std::size_t>(length);
    const bool settles = position < settling;
    if (position == settling)
      for (int b = 0; b < kNumBands; ++b)
        mFlatMarks[static_cast<std::size_t>(b)] = meters[static_cast<std::size_t>(b)].mark();
    readBlock(position, length, true);

    // Only a block that the chain below runs over is weighted in a copy.
    const bool chained = settles || position >= tailStart;
    if (chained)
      copyBlock(mBlock, mWeightedBlock, length);
    const Pointers& toWeigh = chained ? weighted : mChannelPointers;
    if (mChannels == 2)
      weightingChain.process(toWeigh.data(), length);
    else
    {
      kWeight(kWeighting, toWeigh.data(), count);
      restingHighPass.process(toWeigh.data(), length);
    }
    restingBands.measure(toWeigh.data(), count,
                         std::span(meters).first(settles ? kLater : kNumBands));

    if (!chained)
      continue;
    mHighPass.process(mChannelPointers.data(), length);
    for (int b = kLater; b < kNumBands; ++b)
    {
      copyBlock(mBlock, mBandBlock, length);
      mBands[b].process(band.data(), length);
      if (settles)
        meters[static_cast<std::size_t>(b)].addFrames(band.data(), count);
      if (b == kFeedingLastShelf)
        lastShelfInput.keep(mBandBlock, length);
    }
    highPassed.keep(mBlock, length);
  }
  // A sample that is not finite leaves the first pass's filters in a state that is not finite
  // for good: every later pass, starting where the first left them, hears nothing else, however
  // much of the track follows that sample.
  const bool laterPassesLost = mFirstNonFiniteFrame < frames;
  for (int b = 0; b < kNumBands; ++b)
    flat[b] = b >= kLater && laterPassesLost
                  ? kLoudnessFloorLUFS
                  : readingOf(meters[static_cast<std::size_t>(b)].lufs());

  // The bands' shaping filters, passing audio unchanged, remember the end of the last pass that
  // ran through them: the high-passed track, and for the last band the output of the one before.
  std::lock_guard lock(mMutex);
  configureBands();
  for (int b = 0; b < kNumBands; ++b)
    (b == kNumBands - 1 ? lastShelfInput : highPassed).feed(mBands[b]);
  return true;
}

void LearnAnalyzer::configureRestingHighPass(FilterBand& highPass) const
{
  highPass.setChannels(mChannels);
  highPass.setSampleRate(mSampleRate);
  highPass.setType(kHighPass);
  highPass.setQ(kHighPassQ);
  highPass.setFrequency(mHighPass.frequency());
  highPass.setEnabled(mHighPass.isEnabled());
}

bool LearnAnalyzer::measureWholeTrack()
{
  const std::size_t frames = mTrack->frames();
  IntegratedLoudness meter(mChannels, mSampleRate);
  meter.reserveFor(frames);
  // Spectrum frames are whole blocks; a frame the track's end cuts short is not transformed.
  FrameSpectrum spectrum(learn_rules::SpectrumFftSize(mSampleRate));
  const auto frameSize = static_cast<std::size_t>(spectrum.size());
  const std::size_t spectrumEnd = frames / frameSize * frameSize;
  std::vector<double> mono(frameSize), peaks, roundingBounds;
  peaks.reserve(frames / frameSize);
  roundingBounds.reserve(frames / frameSize);
  for (std::size_t position = 0; position < frames; position += kBlockFrames)
  {
    if (isCancelled())
      return false;
    const int length = blockLength(position, frames);
    readBlock(position, length, false);
    if (mFirstNonFiniteFrame == frames)
    {
      const std::size_t nonFinite = firstNonFinite(mBlock, length);
      if (nonFinite < static_cast<std::size_t>(length))
        mFirstNonFiniteFrame = position + nonFinite;
    }
    meter.addFrames(mChannelPointers.data(), static_cast<std::size_t>(length));
    if (position >= spectrumEnd)
      continue;
    const std::size_t offset = position % frameSize;
    mixToMono(mChannelPointers.data(), mChannels, length, mono.data() + offset);
    if (offset + static_cast<std::size_t>(length) == frameSize)
    {
      spectrum.transform(mono.data());
      peaks.push_back(spectrum.peak());
      roundingBounds.push_back(spectrum.roundingBound());
    }
  }
  mSpectrumCandidates = loudestFrameCandidates(peaks, roundingBounds);
  mOfflineGain =
      DBToLinear(std::min(kNormalisationTargetLUFS - readingOf(meter.lufs()), kMaxBoostDB));
  return true;
}

double LearnAnalyzer::getFlatBandLoudness(int band)
{
  if (band < 0 || band >= kNumBands)
    return -100.0;
  std::lock_guard lock(mMutex);
  return mFlatBandLUFS[band];
}

double LearnAnalyzer::getBandTarget(int band) const
{
  return band >= 0 && band < kNumBands ? learn_rules::kBandTargetLUFS[band] : -100.0;
}

int LearnAnalyzer::getReferenceBandIndex()
{
  std::lock_guard lock(mMutex);
  return mReferenceBandIndex;
}

double LearnAnalyzer::getBandGain(int band)
{
  if (band < 0 || band >= kNumBands)
    return 0.0;
  std::lock_guard lock(mMutex);
  return mBandGainDB[band];
}

double LearnAnalyzer::getHighPassFrequency()
{
  std::lock_guard lock(mMutex);
  return mHighPass.isEnabled() ? static_cast<double>(mHighPass.frequency()) : -1.0;
}
