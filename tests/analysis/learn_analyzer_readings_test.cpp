/*
 * Checks that LearnAnalyzer's offline pass gives again, for every track listed by
 * reading_signals::cases(), the readings recorded in kRecorded. measure runs one pass with the
 * time-out off and gathers its outcome, normalisation, high-pass and dominant frequencies,
 * reference band and per-band flat loudness and gain into a Readings. The parameterised test finds
 * the row of the same name and compares field by field: integers exactly, frequencies and decibel
 * figures within their tolerances, NaN matching only NaN. Every failure message carries the actual
 * readings printed as a table row, so a missing or changed row can be pasted straight in.
 */
#include "analysis/learn_analyzer.h"
#include "reading_signals.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

// Every reading of the analysis on the tracks of reading_signals, as the analysis gave them when
// each band, the whole track and every correction were measured by libebur128 in passes of
// their own, one filter after another. A faster analysis must give the same readings.
namespace
{
// One tolerance serves normalisation, flat band loudness and band gains, all compared through
// near.
constexpr double kLoudnessToleranceDB = 0.001;
// Frequencies are whole FFT bins; the table keeps 12 digits of them.
constexpr double kFrequencyToleranceHz = 1e-6;
// Each row of kRecorded lists one value per band for both arrays; a row with fewer values would
// compile with the rest zero-filled, so rows must keep this count.
constexpr int kBands = LearnAnalyzer::kNumBands;

// One pass's readings, in the order rowOf prints them and kRecorded lists them; name ties a row to
// its Case.
struct Readings
{
  const char* name;
  bool succeeded;
  // Mirrors mOfflineFailure: 0 in every successful row of the table, 5 in the one failing row.
  int failure;
  double normalisationDB;
  double highPassHz;
  double dominantHz;
  // -1 when no band was chosen, as in the failing row.
  int reference;
  std::array<double, kBands> flatLUFS;
  std::array<double, kBands> gainDB;
};

// Readings are taken even when the pass fails, so a failing row records what the getters answer
// after a failure.
Readings measure(const reading_signals::Case& c)
{
  LearnAnalyzer analyzer;
  // With the time-out off, a slow machine cannot end the pass early and change the readings.
  analyzer.setTimeout(false, 0);
  analyzer.setChannelCount(c.channels);
  analyzer.setSampleRate(c.rate);
  // No generation counter is given, so only the track decides the outcome.
  const bool succeeded = analyzer.runOfflineLearn(reading_signals::make(c), nullptr, 0);
  // The two empty braces value-initialise the band arrays, which the loop below fills.
  Readings r{c.name,
             succeeded,
             analyzer.mOfflineFailure,
             analyzer.mInputNormalizationDB.load(),
             analyzer.getHighPassFrequency(),
             analyzer.getDominantFrequency(),
             analyzer.getReferenceBandIndex(),
             {},
             {}};
  for (int b = 0; b < kBands; ++b)
  {
    r.flatLUFS[b] = analyzer.getFlatBandLoudness(b);
    r.gainDB[b] = analyzer.getBandGain(b);
  }
  return r;
}

// Twelve significant digits match the table's, e.g. -11.3933268287; NaN is written NAN so a pasted
// row compiles with the macro from cmath.
std::string number(double value)
{
  if (std::isnan(value))
    return "NAN";
  std::ostringstream text;
  text.precision(12);
  text << value;
  return text.str();
}

std::string list(const std::array<double, kBands>& values)
{
  std::string text = "{";
  for (int b = 0; b < kBands; ++b)
    text += (b ? ", " : "") + number(values[b]);
  return text + "}";
}

// The readings as a row of the table below, for a failure message.
std::string rowOf(const Readings& r)
{
  return std::string("{\"") + r.name + "\", " + (r.succeeded ? "true" : "false") + ", " +
         std::to_string(r.failure) + ", " + number(r.normalisationDB) + ", " +
         number(r.highPassHz) + ", " + number(r.dominantHz) + ", " + std::to_string(r.reference) +
         ",\n " + list(r.flatLUFS) + ",\n " + list(r.gainDB) + "},";
}

// Unlike EXPECT_NEAR, NaN counts as equal to NaN here, and NaN against a number fails.
bool near(double actual, double expected, double tolerance)
{
  if (std::isnan(expected) || std::isnan(actual))
    return std::isnan(expected) && std::isnan(actual);
  // The bound is inclusive: a difference of exactly the tolerance passes.
  return std::abs(actual - expected) <= tolerance;
}

// clang-format off
const Readings kRecorded[] = {
{"Stereo48kProgramme", true, 0, -11.3933268287, 94, 105.46875, 5,
 {-30.1255009241, -36.744097202, -37.9737145548, -38.0863277486, -37.2451465719, -27.8703962402},
 {3.1249910019, 3.53760649951, 0, 0, 2.730042819, -8.60207519604}},
{"Mono44kProgramme", true, 0, -2.96163083352, 97, 107.666015625, 5,
 {-30.0333645059, -36.520402831, -37.7531207727, -37.9465903233, -37.2365208069, -28.6420525486},
 {3.0319373835, 3.38441281806, 1.93365790509, 1.65190949192, 1.23554146813, -7.71757269386}},
{"Stereo96kProgramme", true, 0, -8.39387847158, 94, 105.46875, 5,
 {-30.1665942545, -36.8667883937, -38.3227701891, -38.8788110006, -38.4240420969, -27.1476710481},
 {3.16452860693, 3.62280635437, 0, 0, 0, -8.86075232015}},
{"Mono192kProgramme", true, 0, -8.88182230001, 94, 105.46875, 5,
 {-29.8136485694, -36.5899550138, -38.2298427026, -39.2270274204, -39.3752445848, -27.4584202359},
 {2.81028500138, 3.49013606148, 0, 0, 0, -8.54679356311}},
{"Stereo192kBandTones", true, 0, -11.2599638338, 164, 175.78125, 0,
 {-31.3740960329, -34.2882923891, -34.2504753342, -35.2401184171, -36.3279867475, -40.2447855064},
 {4.37111351331, 0.873755860354, 0.211503334779, 0.511300219993, 1.65229822686, 2.84939723291}},
{"Stereo44kBandTones", true, 0, -3.29627398505, 172, 183.032226562, 0,
 {-31.7251563366, -34.4586073078, -34.3202139472, -35.2983830465, -36.3851636868, -40.5043971279},
 {4.72438753896, 0.968240300335, 0.205229656622, 0.52325022128, 1.68877870478, 3.17662281858}},
{"Mono48kBandTones", true, 0, -12.2811605447, 164, 175.78125, 0,
 {-31.372902762, -34.2941295312, -34.2626206614, -35.2712927387, -36.3680681926, -40.4613518785},
 {4.37159854197, 0.878439391212, 0.219835687074, 0.534007055342, 1.68116293679, 3.11709389832}},
{"Stereo48kSilence", true, 0, 30, -1, 0, 0,
 {-70, -70, -70, -70, -70, -70},
 {12, 12, 12, 12, 12, 12}},
{"Stereo48kHalfSecond", true, 0, -11.4365021117, 94, 105.46875, 5,
 {-30.2113120518, -36.7419631522, -37.9387254271, -38.0028143311, -37.1407511976, -29.2895679008},
 {3.18288764323, 3.52965754337, 2.02330612584, 1.65289473268, 1.15269977832, -7.04985465784}},
{"Stereo44kSevenTenths", true, 0, -9.29366494318, 172, 183.032226562, 0,
 {-31.738178986, -34.4585017614, -34.3174597259, -35.2940009471, -36.379975457, -40.4951245805},
 {4.72636714259, 0.968400563093, 0.202833172358, 0.521399087732, 1.68701830893, 3.17407318214}},
{"Mono44kShorterThanABlock", false, 5, 0, 30, 0, -1,
 {-100, -100, -100, -100, -100, -100},
 {0, 0, 0, 0, 0, 0}},
{"Stereo48kBelowTheGates", true, 0, 30, 94, 105.46875, 0,
 {-70, -70, -70, -70, -70, -70},
 {12, 12, 12, 12, 12, 12}},
{"Stereo48kNearTheAbsoluteGate", true, 0, 30, 94, 105.46875, 5,
 {-50.7310458369, -57.3497110529, -58.5874071106, -58.7158480743, -57.8931967919, -48.5074731925},
 {12, 12, 0, 0, 12, 9.48231299661}},
{"Stereo48kNaN", true, 0, -11.2586329993, 94, 105.46875, 0,
 {-29.9890716231, -70, -70, -70, -70, -70},
 {12, 0, 0, 0, 0, 0}},
{"Stereo44kEarlyNaN", true, 0, -9.29366494318, 172, 183.032226562, 0,
 {-31.738178986, -70, -70, -70, -70, -70},
 {12, 0, 0, 0, 0, 0}},
{"Stereo44kEarlyNaNOnAnEvenFrame", true, 0, -9.29438287, 172, 183.032226562, 0,
 {-31.7350194432, -70, -70, -70, -70, -70},
 {12, 0, 0, 0, 0, 0}},
{"Stereo48kLateNaNOnAnOddFrame", true, 0, -11.3792689513, 94, 105.46875, 0,
 {-30.1091111961, -70, -70, -70, -70, -70},
 {12, 0, 0, 0, 0, 0}},
{"Mono96kBassHeavyLateNaNOnAnEvenFrame", true, 0, -10.8902558428, -1, 58.59375, 0,
 {-24.0397865335, -70, -70, -70, -70, -70},
 {12, 0, 0, 0, 0, 0}},
{"Stereo44kFullScale", true, 0, -30.1335820907, 30, 2982.34863281, 5,
 {-49.6861589083, -45.0391731285, -41.3307639874, -37.9189150382, -35.2074909184, -25.367277133},
 {0, 0, 0, 0, 1.20749007007, -10.8303958605}},
{"Mono96kBassHeavy", true, 0, -10.8916922799, -1, 58.59375, 0,
 {-24.0393006894, -41.3947113674, -47.2944648847, -53.289094803, -59.3179269682, -70},
 {-2.96123500824, 0, 0, 0, 0, 0}},

};
// clang-format on

class RecordedReadings : public testing::TestWithParam<reading_signals::Case>
{
};

TEST_P(RecordedReadings, AreGivenAgain)
{
  const reading_signals::Case& c = GetParam();
  const Readings actual = measure(c);
  const Readings* expected = nullptr;
  // A linear scan by name; were a name listed twice, the later row would win.
  for (const Readings& r : kRecorded)
    if (std::string(r.name) == c.name)
      expected = &r;
  // Asserting stops the test when the table has no row for the case; the message is the row to
  // add.
  ASSERT_NE(expected, nullptr) << rowOf(actual);
  const std::string row = rowOf(actual);
  EXPECT_EQ(actual.succeeded, expected->succeeded) << row;
  EXPECT_EQ(actual.failure, expected->failure) << row;
  EXPECT_EQ(actual.reference, expected->reference) << row;
  EXPECT_NEAR(actual.highPassHz, expected->highPassHz, kFrequencyToleranceHz) << row;
  EXPECT_NEAR(actual.dominantHz, expected->dominantHz, kFrequencyToleranceHz) << row;
  // near rather than EXPECT_NEAR, so a recorded NaN normalisation can be matched.
  EXPECT_TRUE(near(actual.normalisationDB, expected->normalisationDB, kLoudnessToleranceDB)) << row;
  for (int b = 0; b < kBands; ++b)
  {
    EXPECT_TRUE(near(actual.flatLUFS[b], expected->flatLUFS[b], kLoudnessToleranceDB))
        << "flat band " << b << "\n"
        << row;
    EXPECT_TRUE(near(actual.gainDB[b], expected->gainDB[b], kLoudnessToleranceDB))
        << "gain of band " << b << "\n"
        << row;
  }
}

// Test names come from the case names, which must therefore be unique and valid as test name
// parts.
INSTANTIATE_TEST_SUITE_P(Table, RecordedReadings, testing::ValuesIn(reading_signals::cases()),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
