#pragma once

// Filter designs for the dormant equaliser band: RBJ cookbook biquads and Butterworth
// cascades, each a parameter list with defaults, a kind, block processing and a response.

#include <array>
#include <complex>

namespace Dsp
{

enum ParamID
{
  idSampleRate = 0,
  idFrequency = 1,
  idQ = 2,
  idBandwidth = 3, // octaves
  idBandwidthHz = 4,
  idGain = 5, // dB
  idSlope = 6,
  idOrder = 7,
};

enum Kind
{
  kindLowPass = 0,
  kindHighPass = 1,
  kindBandPass = 2,
  kindBandStop = 3,
  kindLowShelf = 4,
  kindHighShelf = 5,
  kindBandShelf = 6,
  kindOther = 7,
};

inline constexpr int maxParameters = 8;

// Parameter values by position in a design's list.
struct Params
{
  std::array<double, maxParameters> value{};
  double& operator[](int index) { return value[static_cast<std::size_t>(index)]; }
  double operator[](int index) const { return value[static_cast<std::size_t>(index)]; }
};

// The default value of each parameter id.
double DefaultParamValue(ParamID id);

// One second-order section, a0 normalised to 1.
struct Biquad
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// The sections of one design; an eighth-order band design needs eight.
struct Cascade
{
  static constexpr int maxStages = 8;
  std::array<Biquad, maxStages> stages{};
  int numStages = 0;

  // Response at a frequency given as a fraction of the sample rate.
  std::complex<double> response(double normalizedFrequency) const;
};

// State of one section in direct form II.
class DirectFormII
{
public:
  void reset() { mV1 = mV2 = 0.0; }
  double process(double in, const Biquad& s)
  {
    const double w = in - s.a1 * mV1 - s.a2 * mV2;
    const double out = s.b0 * w + s.b1 * mV1 + s.b2 * mV2;
    mV2 = mV1;
    mV1 = w;
    return out;
  }

private:
  double mV1 = 0.0;
  double mV2 = 0.0;
};

// A filter as its users see it: parameters by position or id, processing, response.
class Filter
{
public:
  virtual ~Filter() = default;

  virtual Kind getKind() const = 0;
  virtual int getNumParams() const = 0;
  virtual ParamID getParamId(int index) const = 0;
  virtual int getNumChannels() const = 0;

  // The design's defaults, position by position.
  Params getDefaultParams() const;
  const Params& getParams() const { return mParams; }
  double getParam(int index) const { return mParams[index]; }
  // Position of the id in the design's list, or -1.
  int findParamId(int paramId) const;

  void setParams(const Params& parameters);
  void setParam(int index, double value);
  void setParamById(int paramId, double value);

  virtual void reset() = 0;
  // Filters numSamples samples of each channel in place.
  virtual void process(int numSamples, double* const* arrayOfChannels) = 0;
  // Response at the parameters as set, for a frequency given as a fraction of the rate.
  virtual std::complex<double> response(double normalizedFrequency) const = 0;

protected:
  virtual void doSetParams(const Params& parameters) = 0;

  Params mParams;
};

} // namespace Dsp
