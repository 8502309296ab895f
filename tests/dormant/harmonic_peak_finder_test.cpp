#include "dormant/harmonic_peak_finder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using TimePoint = std::chrono::steady_clock::time_point;

// A spectrum of a low level everywhere with peaks at the given bins.
std::vector<double> Spectrum(int bins, std::initializer_list<std::pair<int, double>> peaks)
{
  std::vector<double> spectrum(static_cast<std::size_t>(bins), 0.01);
  for (const auto& [bin, value] : peaks)
    spectrum[static_cast<std::size_t>(bin)] = value;
  return spectrum;
}

// A finder over a clock the test moves.
struct ClockedFinder
{
  explicit ClockedFinder(int bins) : finder(bins, [this] { return now; }) {}
  TimePoint now{};
  HarmonicPeakFinder finder;
};

void ExpectResults(const HarmonicPeakFinder& finder, const std::vector<PeakCandidate>& expected)
{
  ASSERT_EQ(finder.resultCount, static_cast<int>(expected.size()));
  ASSERT_EQ(finder.results.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    EXPECT_EQ(finder.results[i].bin, expected[i].bin) << i;
    EXPECT_EQ(finder.results[i].width, expected[i].width) << i;
    EXPECT_EQ(finder.results[i].value, expected[i].value) << i;
  }
}

} // namespace

TEST(HarmonicPeakFinder, FindsPeaksBetweenHarmonics)
{
  struct Case
  {
    const char* name;
    std::vector<double> spectrum;
    std::vector<PeakCandidate> results;
  };
  const Case cases[] = {
      {"only the strongest bin", Spectrum(128, {{10, 10.0}}), {}},
      {"between the 2nd and 3rd harmonic", Spectrum(128, {{10, 10.0}, {25, 5.0}}), {{25, 10, 5.0}}},
      {"strongest first",
       Spectrum(128, {{10, 10.0}, {25, 5.0}, {45, 8.0}}),
       {{45, 10, 8.0}, {25, 10, 5.0}}},
      {"touching ranges merge into the stronger",
       Spectrum(128, {{10, 10.0}, {25, 5.0}, {35, 8.0}}),
       {{35, 10, 8.0}}},
      {"overlapping neighbours merge into the stronger",
       Spectrum(256, {{60, 10.0}, {100, 5.0}, {102, 6.0}}),
       {{102, 4, 6.0}}},
      // With 10, 1.5 and the floor, mean + 3 sigma is about 1.94; with 2.5 about 1.98.
      {"below mean + 3 sigma", Spectrum(256, {{20, 10.0}, {45, 1.5}}), {}},
      {"above mean + 3 sigma", Spectrum(256, {{20, 10.0}, {45, 2.5}}), {{45, 10, 2.5}}},
      // Sigma is the population deviation: here a peak passes from 2.8404 on, with the sample
      // deviation only from 2.8521.
      {"just above mean + 3 sigma", Spectrum(128, {{10, 10.0}, {25, 2.846}}), {{25, 10, 2.846}}},
      {"a shoulder is no peak of its own",
       Spectrum(128, {{10, 10.0}, {25, 5.0}, {26, 4.0}}),
       {{25, 10, 5.0}}},
      {"the right-hand walk stops at a neighbour",
       Spectrum(128, {{10, 10.0}, {24, 5.0}, {26, 6.0}}),
       {{26, 4, 6.0}}},
      {"at least bin / 48 wide",
       Spectrum(512, {{200, 10.0}, {300, 5.0}, {302, 6.0}}),
       {{302, 7, 6.0}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    HarmonicPeakFinder finder(static_cast<int>(c.spectrum.size()));
    EXPECT_EQ(finder.holdPeaks(c.spectrum.data()), static_cast<int>(c.spectrum.size()));
    finder.analyze();
    ExpectResults(finder, c.results);
  }
}

TEST(HarmonicPeakFinder, FloorRisesWithTheHeldSpectrumOnly)
{
  HarmonicPeakFinder finder(4);
  const double loud[] = {1.0, 2.0, 3.0, 2.0};
  const double quiet[] = {0.0, 0.0, 0.0, 0.0};
  finder.holdPeaks(loud);
  EXPECT_DOUBLE_EQ(finder.getFloor(), 0.3 * 8.0 / 4);
  finder.holdPeaks(quiet);
  EXPECT_DOUBLE_EQ(finder.getFloor(), 0.3 * 8.0 / 4);
}

TEST(HarmonicPeakFinder, NothingHappensWithoutAFloor)
{
  HarmonicPeakFinder finder(128);
  finder.candidates.push_back({25, 10, 5.0});
  finder.analyze();
  EXPECT_EQ(finder.resultCount, 0);
  EXPECT_TRUE(finder.results.empty());
}

TEST(HarmonicPeakFinder, CandidatesCarryOverFromEarlierAnalyses)
{
  struct Case
  {
    const char* name;
    std::vector<double> first;
    std::vector<double> second; // held over the first
    std::vector<PeakCandidate> results;
  };
  const Case cases[] = {
      // 25 is found again with 23 beside it: its width shrinks from 10 to 4.
      {"a width shrinks when found again",
       Spectrum(128, {{10, 10.0}, {25, 5.0}}),
       Spectrum(128, {{10, 10.0}, {23, 4.0}, {25, 5.0}}),
       {{25, 4, 5.0}}},
      // 50 (40..60) drops under the floor; 52 (44..60) lies inside it and is the same peak, so
      // the stronger one stands for both.
      {"the same peak inside an older range",
       Spectrum(256, {{20, 10.0}, {50, 5.0}}),
       Spectrum(256, {{20, 10000.0}, {52, 3000.0}}),
       {{52, 16, 3000.0}}},
      // 45 (40..50) starts where the older 50 (40..60) starts; the wider range comes first and
      // the narrower one, not the same peak, lies inside it, so 50 stands for both.
      {"a narrower range from the same low bin lies inside the older one",
       Spectrum(256, {{20, 10.0}, {50, 5.0}}),
       Spectrum(256, {{20, 10000.0}, {45, 3000.0}}),
       {{50, 20, 5.0}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    HarmonicPeakFinder finder(static_cast<int>(c.first.size()));
    finder.holdPeaks(c.first.data());
    finder.analyze();
    finder.holdPeaks(c.second.data());
    finder.analyze();
    ExpectResults(finder, c.results);
  }
}

TEST(HarmonicPeakFinder, StopsThirtySecondsAfterTheFirstAnalysisUntilReset)
{
  // Strongest bin 20: peaks at 45 (40..50), 85 (80..90) and 65 (60..70) never merge, so each
  // analysis that runs shows every one held so far.
  ClockedFinder clocked(256);
  HarmonicPeakFinder& finder = clocked.finder;
  const auto first = Spectrum(256, {{20, 10.0}, {45, 5.0}});
  finder.holdPeaks(first.data());
  finder.analyze(); // starts the clock
  ASSERT_EQ(finder.resultCount, 1);

  clocked.now += std::chrono::milliseconds(29999);
  const auto second = Spectrum(256, {{20, 10.0}, {45, 5.0}, {85, 6.0}});
  finder.holdPeaks(second.data());
  finder.analyze();
  ASSERT_EQ(finder.resultCount, 2);

  clocked.now += std::chrono::milliseconds(1);
  const auto third = Spectrum(256, {{20, 10.0}, {45, 5.0}, {85, 6.0}, {65, 7.0}});
  finder.holdPeaks(third.data());
  finder.analyze();
  EXPECT_EQ(finder.resultCount, 2); // 30 s have passed: the results stand

  finder.reset();
  EXPECT_EQ(finder.resultCount, 0);
  EXPECT_EQ(finder.getFloor(), 0.0);
  finder.holdPeaks(third.data());
  finder.analyze();
  EXPECT_EQ(finder.resultCount, 3);
}

TEST(HarmonicPeakFinder, OutOfRangeSettingsAreClampedOrIgnored)
{
  const auto spectrum = Spectrum(128, {{10, 10.0}, {25, 5.0}});
  for (double divisor : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN()})
  {
    HarmonicPeakFinder finder(128);
    finder.setWidthDivisor(divisor);
    finder.setHarmonicCount(100000);
    finder.holdPeaks(spectrum.data());
    finder.analyze();
    ASSERT_EQ(finder.resultCount, 1) << divisor;
    EXPECT_EQ(finder.results[0].width, 10) << divisor;
  }
  HarmonicPeakFinder single(128);
  single.setHarmonicCount(0); // one harmonic: no gaps to search
  single.holdPeaks(spectrum.data());
  single.analyze();
  EXPECT_EQ(single.resultCount, 0);
}

TEST(HarmonicPeakFinder, KeepLocalMaximaKeepsOnlyStrictPeaks)
{
  std::vector<double> values = {5.0, 1.0, 3.0, 3.0, 2.0, 4.0, 1.0, 6.0};
  HarmonicPeakFinder::keepLocalMaxima(values.data(), static_cast<int>(values.size()));
  EXPECT_EQ(values, (std::vector<double>{0, 0, 0, 0, 0, 4.0, 0, 0}));
  std::vector<double> two = {1.0, 2.0};
  HarmonicPeakFinder::keepLocalMaxima(two.data(), 2);
  EXPECT_EQ(two, (std::vector<double>{0, 0}));
}
