/*
 * Supplies parameter defaults and evaluates a cascade's frequency response. It also routes each
 * parameter change through setParams, so the stored mParams and the derived class's doSetParams
 * always see the same full set.
 */
#include "platform/dsp/filter.h"

#include <numbers>

namespace Dsp
{

double DefaultParamValue(ParamID id)
{
  switch (id)
  {
  case idSampleRate:
    return 44100.0;
  case idFrequency:
    return 1000.0;
  case idQ:
    return 0.7071;
  case idBandwidth:
    return 1.0;
  case idBandwidthHz:
    return 100.0;
  case idGain:
    return -6.0;
  case idSlope:
    return 1.0;
  case idOrder:
    return 2.0;
  }
  // Reached only for a value outside the listed ids.
  return 0.0;
}

std::complex<double> Cascade::response(double normalizedFrequency) const
{
  // Each section's transfer function is evaluated at z^-1 = e^(-jw), and the results are
  // multiplied. For example, 0.25 gives w = pi/2, z1 = -j and z2 = -1.
  const double w = 2.0 * std::numbers::pi * normalizedFrequency;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (int i = 0; i < numStages; ++i)
  {
    const Biquad& s = stages[static_cast<std::size_t>(i)];
    h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  }
  return h;
}

Params Filter::getDefaultParams() const
{
  Params defaults;
  for (int i = 0; i < getNumParams(); ++i)
    defaults[i] = DefaultParamValue(getParamId(i));
  return defaults;
}

int Filter::findParamId(int paramId) const
{
  for (int i = 0; i < getNumParams(); ++i)
    if (getParamId(i) == paramId)
      return i;
  return -1;
}

void Filter::setParams(const Params& parameters)
{
  mParams = parameters;
  doSetParams(parameters);
}

void Filter::setParam(int index, double value)
{
  if (index < 0 || index >= getNumParams())
    return;
  // Copies the whole set and changes one entry, so doSetParams always receives a complete set.
  // Out-of-range indices return early above.
  Params parameters = mParams;
  parameters[index] = value;
  setParams(parameters);
}

void Filter::setParamById(int paramId, double value)
{
  // An unknown id yields -1, which setParam ignores.
  setParam(findParamId(paramId), value);
}

} // namespace Dsp
