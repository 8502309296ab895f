/*
 * Builds and drives one equaliser band. createFilters, under mLock, builds for every channel and
 * type a bank A filter and a bank B alternate, plus two tilt listen filters; it also draws the
 * modulation offsets and resets the order, and setSampleRate reruns it. Setters store their values
 * atomically and raise dirty flags. applyPendingUpdates runs at the start of process and
 * getMagnitude, takes those flags and pushes order, Q, frequency and gain into the current type's
 * filters. process may re-modulate these values from the block's level, then filters in stereo or
 * mid/side and can saturate.
 */
#include "dormant/eq_band.h"

#include "platform/dsp/butterworth.h"
#include "platform/dsp/rbj.h"
#include "platform/dsp/smoothed_filter.h"

#include <algorithm>
#include <cmath>

namespace
{

namespace RBJ = Dsp::RBJ::Design;
namespace BW = Dsp::Butterworth::Design;

// The tilt type and its listen filters centre here; the band frequency reaches tilt only through
// modulation.
constexpr double kTiltFrequency = 700.0;
constexpr double kTiltQ = 0.7;
// -1/2 dB per dB of the tilt filter's gain: exp(G * this).
constexpr double kTiltScale = -0.05756462732485;
// The two factors multiply to about 1, so small signals pass near unity gain at any drive.
constexpr double kSaturationIn = 0.125893;
constexpr double kSaturationOut = 7.94325339772664;

template <class Design> std::unique_ptr<Dsp::Filter> Make(int transition)
{
  return std::make_unique<Dsp::SmoothedFilterDesign<Design, 1>>(transition);
}

// Bank A and bank B of each type; type 14 has no bank B filter (its alternate is the pair of
// tilt listen filters).
std::unique_ptr<Dsp::Filter> MakeFilter(int type, bool alternate, int transition)
{
  // Odd types up to 11 are eighth-order Butterworth designs and the rest are RBJ biquads; types 11
  // and 13 build the same kind in both banks.
  switch (type)
  {
  case 0:
    return alternate ? Make<RBJ::HighPass>(transition) : Make<RBJ::LowPass>(transition);
  case 1:
    return alternate ? Make<BW::HighPass<8>>(transition) : Make<BW::LowPass<8>>(transition);
  case 2:
    return alternate ? Make<RBJ::LowPass>(transition) : Make<RBJ::HighPass>(transition);
  case 3:
    return alternate ? Make<BW::LowPass<8>>(transition) : Make<BW::HighPass<8>>(transition);
  case 4:
    return alternate ? Make<RBJ::BandPass2>(transition) : Make<RBJ::BandShelf>(transition);
  case 5:
    return alternate ? Make<BW::BandPass<8>>(transition) : Make<BW::BandShelf<8>>(transition);
  case 6:
    return alternate ? Make<RBJ::LowPass>(transition) : Make<RBJ::LowShelf>(transition);
  case 7:
    return alternate ? Make<BW::LowPass<8>>(transition) : Make<BW::LowShelf<8>>(transition);
  case 8:
    return alternate ? Make<RBJ::HighPass>(transition) : Make<RBJ::HighShelf>(transition);
  case 9:
    return alternate ? Make<BW::HighPass<8>>(transition) : Make<BW::HighShelf<8>>(transition);
  case 10:
    return alternate ? Make<RBJ::BandStop>(transition) : Make<RBJ::BandPass2>(transition);
  case 11:
    return Make<BW::BandPass<8>>(transition);
  case 12:
    return alternate ? Make<RBJ::BandPass2>(transition) : Make<RBJ::BandStop>(transition);
  case 13:
    return Make<RBJ::AllPass>(transition);
  default:
    return alternate ? nullptr : Make<RBJ::HighShelf>(transition);
  }
}

bool IsButterworth(int type)
{
  return type == 1 || type == 3 || type == 5 || type == 7 || type == 9 || type == 11;
}

bool Has(const Dsp::Filter& filter, int paramId)
{
  return filter.findParamId(paramId) >= 0;
}

double CurrentFrequency(const Dsp::Filter& filter)
{
  return filter.getParam(filter.findParamId(Dsp::idFrequency));
}

void SetFrequencyAndRate(Dsp::Filter& filter, double rate, double frequency)
{
  // Starts from the defaults, so any earlier Q, gain or bandwidth is dropped; only the rate and
  // position 1 are set.
  Dsp::Params params = filter.getDefaultParams();
  params[0] = rate;
  params[1] = frequency;
  filter.setParams(params);
}

} // namespace

eqBand::eqBand(std::uint32_t seed) : mRandom(seed)
{
  createFilters();
}

eqBand::~eqBand() = default;

void eqBand::createFilters()
{
  std::lock_guard lock(mLock);
  // The transition is floor(0.1 × rate) samples, 4410 at 44100.
  const int transition = static_cast<int>(std::floor(0.1 * mSampleRate));
  const double rate = mSampleRate;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    for (int type = 0; type < kNumTypes; ++type)
    {
      for (bool alternate : {false, true})
      {
        FilterPtr filter = MakeFilter(type, alternate, transition);
        // Position 1 is the order of a Butterworth design, the frequency of an RBJ one.
        if (filter)
          SetFrequencyAndRate(*filter, rate, 8.0);
        (alternate ? mBankB : mBankA)[type][c] = std::move(filter);
      }
    }
    // These are type 2's and type 0's bank A filters, an RBJ high-pass and an RBJ low-pass, split
    // at 700 Hz.
    mTiltListenHighPass[c] = MakeFilter(2, false, transition);
    mTiltListenLowPass[c] = MakeFilter(0, false, transition);
    for (FilterPtr* listen : {&mTiltListenHighPass[c], &mTiltListenLowPass[c]})
    {
      SetFrequencyAndRate(**listen, rate, kTiltFrequency);
      (*listen)->setParamById(Dsp::idQ, kTiltQ);
    }
  }
  const double span = static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min());
  // Each rebuild draws the next two values, spread evenly over 0..5, so the offsets change at
  // every setSampleRate.
  for (double& offset : mRandomOffset)
    offset = 5.0 * static_cast<double>(mRandom() - std::minstd_rand::min()) / span;
  // The order flag is not raised because applyOrder runs here; the other flags make the next block
  // reapply the type's parameters.
  mOrder = 2;
  applyOrder();
  raiseDirtyFlags();
}

void eqBand::raiseDirtyFlags()
{
  mFrequencyDirty.exchange(true);
  mQDirty.exchange(true);
  mGainDirty.exchange(true);
}

void eqBand::setType(int type)
{
  if (type < 0 || type >= kNumTypes)
    return;
  mType = type;
  raiseDirtyFlags();
}

void eqBand::setSampleRate(int rate)
{
  mSampleRate = rate < 1 ? 44100 : rate;
  createFilters();
  setType(mType);
  mBlockPeak = {};
  for (LevelFollower& follower : mFollowers)
    follower.setSampleRate(rate);
}

void eqBand::setFrequency(int hz)
{
  // exchange returns the old value, so repeating a value raises no flag; setQ and setGain work the
  // same way.
  if (mFrequency.exchange(hz) != hz)
    mFrequencyDirty.exchange(true);
}

void eqBand::setQ(double q)
{
  if (mQ.exchange(q) != q)
    mQDirty.exchange(true);
}

void eqBand::setGain(double dB)
{
  if (mGain.exchange(dB) != dB)
    mGainDirty.exchange(true);
}

void eqBand::setOrder(int order)
{
  // setOrder(12) stores 8 and raises every flag.
  mOrder = std::clamp(order, 1, kMaxOrder);
  mOrderDirty.exchange(true);
  raiseDirtyFlags();
}

void eqBand::setAlternateBank(bool on)
{
  mAlternateBank = on;
  raiseDirtyFlags();
}

void eqBand::setChannelCount(int count)
{
  if (count >= 1 && count <= kMaxChannels)
    mChannelCount = count;
}

const Dsp::Filter* eqBand::getFilter(int type, int channel, bool alternate) const
{
  if (type < 0 || type >= kNumTypes || channel < 0 || channel >= kMaxChannels)
    return nullptr;
  return (alternate ? mBankB : mBankA)[type][channel].get();
}

const Dsp::Filter* eqBand::getTiltListenFilter(int channel, bool highPass) const
{
  if (channel < 0 || channel >= kMaxChannels)
    return nullptr;
  return (highPass ? mTiltListenHighPass : mTiltListenLowPass)[channel].get();
}

double eqBand::getGain() const
{
  // Judged from bank A channel 0 of the current type.
  const Dsp::Filter& filter = *mBankA[mType][0];
  return Has(filter, Dsp::idGain) ? mGain.load() : kNoValue;
}

double eqBand::getQ() const
{
  return FirstQParam(*mBankA[mType][0]) >= 0 ? mQ.load() : kNoValue;
}

int eqBand::FirstQParam(const Dsp::Filter& filter)
{
  // Preferred in this order when a filter has several.
  for (int id : {Dsp::idQ, Dsp::idBandwidth, Dsp::idBandwidthHz, Dsp::idSlope})
    if (Has(filter, id))
      return id;
  return -1;
}

void eqBand::applyOrder()
{
  for (auto& channels : mBankA)
    for (FilterPtr& filter : channels)
      filter->setParamById(Dsp::idOrder, mOrder);
}

void eqBand::updateFrequency()
{
  // Clearing the flag first keeps the next block from repeating this work.
  mFrequencyDirty.exchange(false);
  applyFrequency(mType);
}

void eqBand::applyFrequency(int type)
{
  const double frequency = mFrequency;
  const double rate = mSampleRate;
  const double h = rate * 0.5;
  const bool modulation = mModulation;
  const bool alternate = mAlternateBank;
  const double base = type == kTiltType ? kTiltFrequency : frequency;
  for (LevelFollower& follower : mFollowers)
  {
    // The reciprocal of the base: 0.001 at 1000 Hz, and at most 1.
    follower.setAttack(1.0 / std::max(base, 1.0));
    follower.setRelease(1.0 / std::max(base, 1.0));
  }
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double f = base;
    // The offsets add up to 5 %, and a block peak p adds 3p %: 1000 Hz, offset 2.5 and peak 0.5
    // give 1040 Hz.
    if (modulation)
      f += mRandomOffset[c] * frequency * 0.01 + mBlockPeak[c] * frequency * 0.03;
    // At 32000 Hz the ceiling is 15999 Hz; at 44100 Hz it is 20000 Hz.
    f = std::min(std::max(f, 20.0), std::min(20000.0, h - 1.0));
    Dsp::Filter& a = *mBankA[type][c];
    Dsp::Filter* b = mBankB[type][c].get();
    if (Has(a, Dsp::idBandwidthHz))
    {
      // Uses the filter's frequency from before this update, since the new one is set only below.
      // Example at 44100: current and new frequency of 1000 Hz give d = 999 and min(1898.1, 1000)
      // = 1000 Hz.
      const double af = CurrentFrequency(a);
      const double d = std::min({af - 1, h - af - 1, f - 1, h - f - 1});
      const double bandwidth = std::max(std::min(1.9 * d, frequency), 1.0);
      a.setParamById(Dsp::idBandwidthHz, bandwidth);
      if (b && Has(*b, Dsp::idBandwidthHz))
      {
        const double bf = CurrentFrequency(*b);
        // Bank B stays within its own gaps and is never wider than bank A.
        const double db = std::min({bf - 1, h - bf - 1, d});
        b->setParamById(Dsp::idBandwidthHz, std::max(std::min(1.9 * db, bandwidth), 1.0));
      }
    }
    a.setParamById(Dsp::idFrequency, f);
    // The alternates follow only while that bank is on; setAlternateBank raises the flags so they
    // catch up.
    if (alternate)
    {
      if (type == kTiltType)
      {
        mTiltListenHighPass[c]->setParamById(Dsp::idFrequency, f);
        mTiltListenLowPass[c]->setParamById(Dsp::idFrequency, f);
      }
      else
      {
        b->setParamById(Dsp::idFrequency, f);
      }
    }
  }
}

void eqBand::setQParam(Dsp::Filter& filter, int type, int channel, double qc)
{
  switch (FirstQParam(filter))
  {
  case Dsp::idQ:
    filter.setParamById(Dsp::idQ, qc);
    break;
  case Dsp::idSlope:
    filter.setParamById(Dsp::idSlope, qc);
    break;
  case Dsp::idBandwidthHz:
  {
    // Ignores qc: the width follows the band frequency, capped by bank A's distance to 1 Hz and to
    // Nyquist.
    const double h = mSampleRate * 0.5;
    const double a = CurrentFrequency(*mBankA[type][channel]);
    filter.setParamById(
        Dsp::idBandwidthHz,
        std::max(std::min<double>(mFrequency, 1.9 * std::min(h - a - 1, a - 1)), 1.0));
    break;
  }
  case Dsp::idBandwidth:
  {
    // Band-pass kinds get triple Q. A Q of 0.707 gives x ≈ 1 and log2 3 ≈ 1.58 octaves.
    const double q = filter.getKind() == Dsp::kindBandPass ? 3.0 * qc : qc;
    const double x = 0.5 / (q * q);
    double bandwidth = std::max(std::log2(1.0 + x + std::sqrt(x)), 1e-6);
    if (type == 4 || type == 5)
    {
      // Keep the band inside 1 Hz .. hi.
      const double hi = std::min(mSampleRate * 0.5 - 1.0, 20000.0);
      const double g = std::max(std::min<double>(mFrequency, hi), 1.0);
      const double unlimited = bandwidth;
      // Example: g = 20 Hz and 10 octaves put the lower edge at 20/32 < 1 Hz, so the width becomes
      // 2·log2 20 ≈ 8.64.
      if (g > 1.0 && g / std::exp2(bandwidth / 2) < 1.0)
        bandwidth = std::min(bandwidth, 2.0 * std::log2(g));
      // This test uses the unlimited width, so each limit applies on its own and the smaller one
      // wins.
      if (g * std::exp2(unlimited / 2) > hi && g < hi)
        bandwidth = std::min(bandwidth, 2.0 * std::log2(hi / g));
      bandwidth = std::max(bandwidth, 1e-6);
    }
    filter.setParamById(Dsp::idBandwidth, bandwidth);
    break;
  }
  default:
    break;
  }
}

void eqBand::updateQ()
{
  mQDirty.exchange(false);
  applyQ(mType);
}

void eqBand::applyQ(int type)
{
  const double Q = mQ;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double q = Q;
    if (mModulation)
      q += mRandomOffset[c] * Q * 0.01 + mBlockPeak[c] * Q * 0.03;
    // The tilt Q is fixed, even under modulation.
    if (type == kTiltType)
      q = kTiltQ;
    const double qc = std::clamp(q, 0.1, 8.0);
    for (Dsp::Filter* filter : {mBankA[type][c].get(), mBankB[type][c].get()})
    {
      if (!filter)
        continue;
      setQParam(*filter, type, c, qc);
      // The Butterworth order follows the rounded Q (0.707 → 1, 3.6 → 4); applyPendingUpdates runs
      // Q after order, so this prevails over setOrder for these types.
      if (IsButterworth(type))
        filter->setParamById(Dsp::idOrder, std::max(std::lround(qc), 1L));
    }
  }
}

void eqBand::updateGain()
{
  mGainDirty.exchange(false);
  applyGain(mType);
}

void eqBand::applyGain(int type)
{
  const double gain = mGain;
  for (int c = 0; c < kMaxChannels; ++c)
  {
    double g = gain;
    if (mModulation)
      g += mRandomOffset[c] * gain * 0.01 + mBlockPeak[c] * gain * 0.03;
    // The shelf gets twice the band gain and filterChannel lowers everything by half of that, so
    // highs and lows tilt by ± the band gain around 700 Hz.
    if (type == kTiltType)
      g *= 2.0;
    for (Dsp::Filter* filter : {mBankA[type][c].get(), mBankB[type][c].get()})
      if (filter)
        filter->setParamById(Dsp::idGain, g);
  }
}

int eqBand::applyPendingUpdates()
{
  // Each flag is taken before the values are read, so a setter that lands meanwhile raises it
  // again for the next block instead of being lost.
  const bool order = mOrderDirty.exchange(false);
  const bool q = mQDirty.exchange(false);
  const bool frequency = mFrequencyDirty.exchange(false);
  const bool gain = mGainDirty.exchange(false);
  const int type = mType;
  if (order)
    applyOrder();
  if (q)
    applyQ(type);
  if (frequency)
    applyFrequency(type);
  if (gain)
    applyGain(type);
  return type;
}

void eqBand::reset()
{
  for (Bank* bank : {&mBankA, &mBankB})
    for (auto& channels : *bank)
      for (FilterPtr& filter : channels)
        if (filter)
          filter->reset();
  for (auto* listen : {&mTiltListenHighPass, &mTiltListenLowPass})
    for (FilterPtr& filter : *listen)
      filter->reset();
}

double eqBand::tiltGain() const
{
  // Twice the band gain once an update has run.
  const Dsp::Filter& tilt = *mBankA[kTiltType][0];
  return tilt.getParam(tilt.findParamId(Dsp::idGain));
}

Dsp::Filter& eqBand::alternateTiltFilter(int channel)
{
  // A cut or flat tilt listens to the lows, and a boost to the highs.
  return tiltGain() <= 0.0 ? *mTiltListenLowPass[channel] : *mTiltListenHighPass[channel];
}

void eqBand::filterChannel(double* samples, int type, int channel, int nFrames)
{
  double* one[] = {samples};
  if (!mAlternateBank)
  {
    mBankA[type][channel]->process(nFrames, one);
    if (type == kTiltType)
    {
      // A tilt gain of 12 gives exp(12 × −0.05756) ≈ 0.5, which is −6 dB.
      const double scale = std::exp(tiltGain() * kTiltScale);
      for (int i = 0; i < nFrames; ++i)
        samples[i] *= scale;
    }
    return;
  }
  // The alternate path gets no tilt scaling.
  Dsp::Filter& filter = type == kTiltType ? alternateTiltFilter(channel) : *mBankB[type][channel];
  filter.process(nFrames, one);
}

void eqBand::process(double** channels, int nFrames)
{
  // One type for the whole block, so both channels are filtered alike.
  const int type = applyPendingUpdates();
  // Updates land before this test, so bypass or inactivity does not hold them back.
  if (mBypass || !mActive || nFrames <= 0)
    return;
  const int count = mChannelCount;

  if (mModulation)
  {
    // Peaks come from the unfiltered input and are cleared below after use, so each block
    // modulates from its own level.
    for (int c = 0; c < count; ++c)
      for (int i = 0; i < nFrames; ++i)
        mBlockPeak[c] = std::max(mBlockPeak[c], mFollowers[c].process(std::fabs(channels[c][i])));
    const Dsp::Filter& current = *mBankA[type][0];
    if (Has(current, Dsp::idGain))
      applyGain(type);
    if (FirstQParam(current) >= 0 && mQ > kNoValue)
      applyQ(type);
    applyFrequency(type);
    mBlockPeak = {};
  }

  const int mode = mStereoMode;
  // Mode 1 filters the mid and mode 2 the side; any other mode or channel count filters every
  // channel.
  const bool midSide = count == 2 && (mode == 1 || mode == 2);
  if (midSide)
  {
    for (int i = 0; i < nFrames; ++i)
    {
      const double l = channels[0][i];
      const double r = channels[1][i];
      // L 1 and R 0 give mid 0.5 and side 0.5, and the m + s, m − s step below returns 1 and 0.
      channels[0][i] = (l + r) * 0.5;
      channels[1][i] = (l - r) * 0.5;
    }
  }
  for (int c = 0; c < count; ++c)
    if (!midSide || c == mode - 1)
      filterChannel(channels[c], type, c, nFrames);
  if (midSide)
  {
    if (!mAlternateBank)
    {
      for (int i = 0; i < nFrames; ++i)
      {
        const double m = channels[0][i];
        const double s = channels[1][i];
        channels[0][i] = m + s;
        channels[1][i] = m - s;
      }
    }
    else
    {
      // The listened mid or side signal is copied to both outputs instead of being decoded.
      const int filtered = mode - 1;
      std::copy_n(channels[filtered], nFrames, channels[1 - filtered]);
    }
  }

  const double drive = mSaturationDrive;
  // A drive of 2 and a sample of 1 give tanh(0.2518) × 7.943 / 2 ≈ 0.979.
  if (mSaturation && drive != 0.0)
    for (int c = 0; c < count; ++c)
      for (int i = 0; i < nFrames; ++i)
        channels[c][i] = std::tanh(drive * kSaturationIn * channels[c][i]) * kSaturationOut / drive;
}

double eqBand::getMagnitude(double hz)
{
  if (mBypass || !mActive)
    return 1.0;
  const int type = applyPendingUpdates();
  // The response takes frequency over rate: 1000 Hz at 44100 is 0.0227.
  const double f = std::clamp(hz, 1.0, std::min(20000.0, mSampleRate * 0.5 - 1.0));
  const bool alternate = mAlternateBank;
  const Dsp::Filter& filter = !alternate          ? *mBankA[type][0]
                              : type == kTiltType ? alternateTiltFilter(0)
                                                  : *mBankB[type][0];
  double magnitude = std::abs(filter.response(f / mSampleRate));
  if (type == kTiltType && !alternate)
    magnitude *= std::exp(tiltGain() * kTiltScale);
  return magnitude;
}
