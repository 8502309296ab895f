/*
 * Maps each even FilterBandType to a factory and a design function, and keeps one filter per type
 * and channel, created on first use. Each setter stores a changed value, marks the band dirty and
 * calls update, which designs the current type's coefficients under the mutex. process and
 * stereoPair call update too, so a markDirty alone takes effect on the next of them.
 */
#include "analysis/filter_band.h"

#include <cmath>
#include <cstddef>
#include <iterator>

namespace
{
struct FilterKind
{
  std::unique_ptr<RBJ::BiquadFilter> (*create)();
  RBJ::Coefficients (*design)(const RBJ::Design&);
};

template <class Filter> std::unique_ptr<RBJ::BiquadFilter> makeFilter()
{
  return std::make_unique<Filter>();
}

// Indexed by FilterBandType / 2.
constexpr FilterKind kFilterKinds[] = {
    {makeFilter<RBJ::LowPass>, RBJ::LowPass::design},
    {makeFilter<RBJ::HighPass>, RBJ::HighPass::design},
    {makeFilter<RBJ::PeakingEQ>, RBJ::PeakingEQ::design},
    {makeFilter<RBJ::LowShelf>, RBJ::LowShelf::design},
    {makeFilter<RBJ::HighShelf>, RBJ::HighShelf::design},
    {makeFilter<RBJ::BandPass>, RBJ::BandPass::design},
};

const FilterKind* kindOf(int type)
{
  // Odd, negative or out-of-range types give null, which the band treats as pass-through: type 6
  // picks index 3, LowShelf, while 7 gives null.
  if (type < 0 || type % 2 != 0 || type / 2 >= static_cast<int>(std::size(kFilterKinds)))
    return nullptr;
  return &kFilterKinds[type / 2];
}

constexpr double kSettingTolerance = 0.001;
} // namespace

FilterBand::FilterBand()
{
  update();
}

void FilterBand::setSampleRate(int sampleRate)
{
  changeSetting(mSampleRate, sampleRate);
}

void FilterBand::setFrequency(int frequency)
{
  changeSetting(mFrequency, frequency);
}

void FilterBand::setType(int type)
{
  changeSetting(mType, type);
}

void FilterBand::setGain(double gainDB)
{
  changeSetting(mGainDB, gainDB);
}

void FilterBand::setQ(double q)
{
  changeSetting(mQ, q);
}

void FilterBand::changeSetting(int& setting, int value)
{
  if (value == setting)
    return;
  setting = value;
  mDirty = true;
  update();
}

void FilterBand::changeSetting(double& setting, double value)
{
  // Written as a negated comparison so that a NaN difference, which compares false, leaves the
  // setting unchanged.
  if (!(std::abs(value - setting) > kSettingTolerance))
    return;
  setting = value;
  mDirty = true;
  update();
}

RBJ::Coefficients FilterBand::coefficientsOf(int type, const RBJ::Design& design)
{
  const FilterKind* kind = kindOf(type);
  return kind ? kind->design(design) : RBJ::Coefficients{};
}

void FilterBand::setChannels(int channels)
{
  // More than two channels become two; zero or fewer are kept, and process then filters nothing.
  mNumChannels = channels < kMaxChannels ? channels : kMaxChannels;
}

RBJ::BiquadFilter* FilterBand::filterFor(int channel)
{
  const FilterKind* kind = kindOf(mType);
  return kind ? mFilters[static_cast<std::size_t>(mType / 2)][static_cast<std::size_t>(channel)]
                    .get()
              : nullptr;
}

void FilterBand::update()
{
  if (!mDirty)
    return;
  std::lock_guard lock(mMutex);
  if (const FilterKind* kind = kindOf(mType))
  {
    // Only the current type's filters are redesigned; the other types keep their coefficients and
    // history until selected.
    auto& filters = mFilters[static_cast<std::size_t>(mType / 2)];
    const RBJ::Design design{mSampleRate, mFrequency, mQ, mGainDB};
    for (auto& filter : filters)
    {
      // Filters are made for both channels whatever mNumChannels is, so raising the count later
      // finds them ready.
      if (!filter)
        filter = kind->create();
      // Without a usable rate the last good coefficients stay.
      if (mSampleRate > 0)
        filter->setCoefficients(kind->design(design));
    }
  }
  mDirty = false;
}

std::array<RBJ::BiquadFilter*, 2> FilterBand::stereoPair()
{
  if (!mEnabled || mNumChannels < 2)
    return {};
  update();
  return {filterFor(0), filterFor(1)};
}

void FilterBand::process(double* const* channels, int frames)
{
  if (!mEnabled)
    return;
  update();
  // update takes this mutex itself, so it must run before the lock: std::mutex is not recursive.
  std::lock_guard lock(mMutex);
  RBJ::BiquadFilter* first = mNumChannels >= 1 ? filterFor(0) : nullptr;
  RBJ::BiquadFilter* second = mNumChannels >= 2 ? filterFor(1) : nullptr;
  if (first && second)
    RBJ::BiquadFilter::processPair(*first, channels[0], *second, channels[1], frames);
  else if (first)
    first->process(channels[0], frames);
}
