/*
 * Checks the filter designs against analog closed forms: RBJ cookbook designs must match their
 * prototypes on the prewarped axis, Butterworth designs of orders 1 to 8 must match closed-form
 * power responses, and cookbook shelves must decay to silence. It also checks each design's kind,
 * parameter ids and defaults, and that a smoothed filter glides to new parameters over its
 * transition. Make builds a one-channel SmoothedFilterDesign and puts the given values into Params
 * slots 0, 1, 2 and on, so each list follows the design's own parameter order.
 */
#include "platform/dsp/butterworth.h"
#include "platform/dsp/rbj.h"
#include "platform/dsp/smoothed_filter.h"
#include "tests/platform/dsp/analog_prototypes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

namespace
{

using analog::Complex;
constexpr double kRate = 48000.0;
// The probes run from 20 Hz to 23 kHz, just under the 24 kHz Nyquist limit, where the prewarped
// tangent grows large but stays finite.
const double kProbeFrequencies[] = {20.0, 100.0, 440.0, 1000.0, 2500.0, 7000.0, 15000.0, 23000.0};

template <class Design>
std::unique_ptr<Dsp::Filter> Make(std::initializer_list<double> values, int transition = 0)
{
  // The transition is passed to the design's constructor; the tests that compare responses leave
  // it at 0.
  auto filter = std::make_unique<Dsp::SmoothedFilterDesign<Design, 1>>(transition);
  Dsp::Params params;
  int i = 0;
  for (double v : values)
    params[i++] = v;
  filter->setParams(params);
  return filter;
}

} // namespace

TEST(RBJDesigns, MatchTheCookbookAnalogPrototypes)
{
  const double f0 = 1200.0;
  const double q = 2.5;
  const double octaves = 0.8;
  const double gain = 9.0;
  const double slope = 0.7;
  // With 9 dB the amplitude factor is 10^(9/40), about 1.679, which both the shelves and the band
  // shelf's prototype use.
  const double A = analog::ShelfA(gain);
  // The band designs take their width in octaves, so their prototypes need the Q that width gives
  // at f0.
  const double qb = analog::QFromOctaves(octaves, f0, kRate);
  const double qs = analog::QFromSlope(A, slope);
  using namespace Dsp::RBJ::Design;
  struct Case
  {
    const char* name;
    std::unique_ptr<Dsp::Filter> filter;
    std::function<Complex(Complex)> prototype;
  };
  Case cases[] = {
      {"low-pass", Make<LowPass>({kRate, f0, q}), [&](Complex s) { return analog::LowPass(s, q); }},
      {"high-pass", Make<HighPass>({kRate, f0, q}),
       [&](Complex s) { return analog::HighPass(s, q); }},
      {"band-pass", Make<BandPass2>({kRate, f0, octaves}),
       [&](Complex s) { return analog::BandPass(s, qb); }},
      {"band-stop", Make<BandStop>({kRate, f0, octaves}),
       [&](Complex s) { return analog::BandStop(s, qb); }},
      {"all-pass", Make<AllPass>({kRate, f0, q}), [&](Complex s) { return analog::AllPass(s, q); }},
      {"band shelf", Make<BandShelf>({kRate, f0, gain, octaves}),
       [&](Complex s) { return analog::BandShelf(s, A, qb); }},
      {"low shelf", Make<LowShelf>({kRate, f0, gain, slope}),
       [&](Complex s) { return analog::LowShelf(s, A, qs); }},
      {"high shelf", Make<HighShelf>({kRate, f0, gain, slope}),
       [&](Complex s) { return analog::HighShelf(s, A, qs); }},
  };
  for (const Case& c : cases)
  {
    for (double f : kProbeFrequencies)
    {
      const Complex expected = c.prototype(analog::S(f, f0, kRate));
      // response takes the frequency as a fraction of the sample rate, so 1000 Hz becomes 1000 /
      // 48000.
      const Complex actual = c.filter->response(f / kRate);
      // The tolerance is relative once the expected magnitude passes 1, so a 9 dB shelf's boost is
      // not held to an absolute 1e-9.
      EXPECT_NEAR(std::abs(actual - expected), 0.0, 1e-9 * std::max(1.0, std::abs(expected)))
          << c.name << " at " << f << " Hz";
    }
  }
}

TEST(RBJDesigns, ShelvesDecayForEverySlopeAndGain)
{
  // Past the cookbook's largest slope for a gain the poles would sit on the unit circle and the
  // shelf would ring for ever.
  using namespace Dsp::RBJ::Design;
  // One second of samples; the tail checked is its last hundredth, 480 samples.
  const int length = static_cast<int>(kRate);
  std::vector<double> impulse(static_cast<std::size_t>(length));
  for (double slope : {0.5, 1.0, 1.8, 1.9, 2.0, 3.0, 5.0, 8.0})
    for (double gain : {-24.0, -12.0, -3.0, 3.0, 12.0, 24.0})
      for (double f0 : {100.0, 1000.0, 10000.0})
      {
        const std::unique_ptr<Dsp::Filter> shelves[] = {Make<LowShelf>({kRate, f0, gain, slope}),
                                                        Make<HighShelf>({kRate, f0, gain, slope})};
        for (const auto& shelf : shelves)
        {
          // process works in place, so the impulse must be rebuilt before each shelf.
          std::ranges::fill(impulse, 0.0);
          impulse[0] = 1.0;
          double* channels[] = {impulse.data()};
          shelf->process(length, channels);
          double tail = 0.0;
          for (int i = length - length / 100; i < length; ++i)
            tail = std::max(tail, std::fabs(impulse[static_cast<std::size_t>(i)]));
          EXPECT_LT(tail, 1e-6) << "kind " << shelf->getKind() << " slope " << slope << " gain "
                                << gain << " at " << f0 << " Hz";
        }
      }
}

TEST(ButterworthDesigns, MatchTheClosedFormsForEveryOrder)
{
  const double fc = 2000.0;
  const double bandwidth = 1500.0;
  const double gainDB = -9.0;
  // The gain as a power ratio, 10^(-9/10), about 0.126, which a shelf approaches where p is near
  // 0.
  const double g2 = std::pow(10.0, gainDB / 10.0);
  using namespace Dsp::Butterworth::Design;
  for (int order = 1; order <= 8; ++order)
  {
    struct Case
    {
      const char* name;
      std::unique_ptr<Dsp::Filter> filter;
      std::function<double(double)> power; // |H|^2 at f
    };
    // The ratio of prewarped tangents of f and the corner, so at f equal to the corner it is 1 and
    // every low-pass passes half its power.
    auto x = [&](double f, double corner) {
      return std::tan(std::numbers::pi * f / kRate) / std::tan(std::numbers::pi * corner / kRate);
    };
    auto bandX = [&](double f) { return analog::ButterworthBandX(f, fc, bandwidth, kRate); };
    const double n2 = 2.0 * order;
    Case cases[] = {
        {"low-pass", Make<LowPass<8>>({kRate, double(order), fc}),
         [&](double f) { return 1.0 / (1.0 + std::pow(x(f, fc), n2)); }},
        {"high-pass", Make<HighPass<8>>({kRate, double(order), fc}),
         [&](double f) { return 1.0 / (1.0 + std::pow(1.0 / x(f, fc), n2)); }},
        {"low shelf", Make<LowShelf<8>>({kRate, double(order), fc, gainDB}),
         [&](double f)
         {
           const double p = std::pow(x(f, fc), n2);
           // At low frequencies p tends to 0 and the power to g2; above the corner p grows and the
           // power tends to 1.
           return (g2 + p) / (1.0 + p);
         }},
        {"high shelf", Make<HighShelf<8>>({kRate, double(order), fc, gainDB}),
         [&](double f)
         {
           const double p = std::pow(1.0 / x(f, fc), n2);
           return (g2 + p) / (1.0 + p);
         }},
        {"band-pass", Make<BandPass<8>>({kRate, double(order), fc, bandwidth}),
         [&](double f) { return 1.0 / (1.0 + std::pow(bandX(f), n2)); }},
        {"band shelf", Make<BandShelf<8>>({kRate, double(order), fc, bandwidth, gainDB}),
         [&](double f)
         {
           const double p = std::pow(bandX(f), n2);
           return (g2 + p) / (1.0 + p);
         }},
    };
    for (const Case& c : cases)
      for (double f : kProbeFrequencies)
      {
        const double expected = c.power(f);
        // The designs are built for order 8 at most, with the order chosen at run time as the
        // second parameter; norm gives the squared magnitude that the closed forms state.
        const double actual = std::norm(c.filter->response(f / kRate));
        // An absolute floor of 1e-9 keeps the deep stop band, where the expected power is tiny,
        // from demanding impossible relative precision.
        EXPECT_NEAR(actual, expected, 1e-9 + 1e-7 * expected)
            << c.name << " order " << order << " at " << f << " Hz";
      }
  }
}

TEST(FilterDesigns, KindsParameterListsAndDefaults)
{
  struct Case
  {
    std::unique_ptr<Dsp::Filter> filter;
    Dsp::Kind kind;
    std::vector<int> ids;
  };
  using namespace Dsp;
  const Case cases[] = {
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::LowPass, 1>>(0), kindLowPass, {0, 1, 2}},
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::BandPass2, 1>>(0),
       kindBandPass,
       {0, 1, 3}},
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::BandStop, 1>>(0),
       kindBandStop,
       {0, 1, 3}},
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::LowShelf, 1>>(0),
       kindLowShelf,
       {0, 1, 5, 6}},
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::BandShelf, 1>>(0),
       kindBandShelf,
       {0, 1, 5, 3}},
      {std::make_unique<SmoothedFilterDesign<RBJ::Design::AllPass, 1>>(0), kindOther, {0, 1, 2}},
      {std::make_unique<SmoothedFilterDesign<Butterworth::Design::HighPass<8>, 1>>(0),
       kindHighPass,
       {0, 7, 1}},
      {std::make_unique<SmoothedFilterDesign<Butterworth::Design::BandPass<8>, 1>>(0),
       kindBandPass,
       {0, 7, 1, 4}},
      {std::make_unique<SmoothedFilterDesign<Butterworth::Design::HighShelf<8>, 1>>(0),
       kindHighShelf,
       {0, 7, 1, 5}},
      {std::make_unique<SmoothedFilterDesign<Butterworth::Design::BandShelf<8>, 1>>(0),
       kindBandShelf,
       {0, 7, 1, 4, 5}},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.filter->getKind(), c.kind);
    ASSERT_EQ(c.filter->getNumParams(), static_cast<int>(c.ids.size()));
    for (int i = 0; i < c.filter->getNumParams(); ++i)
    {
      // ids lists each design's parameter ids in index order, so looking an id up must give back
      // its index.
      EXPECT_EQ(c.filter->findParamId(c.ids[static_cast<std::size_t>(i)]), i);
      EXPECT_EQ(c.filter->getParam(i), Dsp::DefaultParamValue(c.filter->getParamId(i)));
    }
    // Among these cases only the cookbook low shelf has a slope parameter; the Butterworth shelves
    // do not.
    EXPECT_EQ(c.filter->findParamId(Dsp::idSlope) >= 0, c.kind == kindLowShelf);
  }
}

TEST(SmoothedFilterDesign, GlidesToTheTargetOverTheTransition)
{
  constexpr int kTransition = 1000;
  auto glided = Make<Dsp::Butterworth::Design::LowPass<8>>({kRate, 4.0, 500.0}, kTransition);
  // A block longer than the transition, so every call below has enough samples.
  std::vector<double> block(kTransition + 37, 0.1);
  double* channels[] = {block.data()};
  glided->process(10, channels); // the first set applied at once; this one glides
  glided->setParamById(Dsp::idFrequency, 5000.0);
  glided->setParamById(Dsp::idOrder, 2.0);

  auto impulseResponse = [](Dsp::Filter& filter)
  {
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    double* c[] = {impulse.data()};
    // reset clears the filter's state so each response starts from silence, while the glide's
    // progress is expected to carry on.
    filter.reset();
    filter.process(64, c);
    return impulse;
  };
  auto target = Make<Dsp::Butterworth::Design::LowPass<8>>({kRate, 2.0, 5000.0});
  glided->process(kTransition / 2, channels);
  EXPECT_NE(impulseResponse(*glided), impulseResponse(*target)); // midway
  // Counting the 64 samples of the midway response, the glide has now run 500 + 64 + 436 = 1000
  // samples, the whole transition, when the next response is taken.
  glided->process(kTransition / 2 - 64, channels);
  const std::vector<double> reached = impulseResponse(*glided);
  const std::vector<double> expected = impulseResponse(*target);
  for (std::size_t i = 0; i < reached.size(); ++i)
    EXPECT_NEAR(reached[i], expected[i], 1e-12) << i;
  // Index 2 of this low-pass is its frequency, after the rate and the order.
  EXPECT_EQ(glided->getParam(2), 5000.0);
}
