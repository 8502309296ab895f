#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// Succeeds when the two sets of channels hold the same samples; else says where they first
// differ and how many differ, instead of printing every sample.
inline ::testing::AssertionResult SameSamples(const std::vector<std::vector<float>>& actual,
                                              const std::vector<std::vector<float>>& expected)
{
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << actual.size() << " channels, expected " << expected.size();
  for (std::size_t c = 0; c < actual.size(); ++c)
  {
    if (actual[c].size() != expected[c].size())
      return ::testing::AssertionFailure() << "channel " << c << ": " << actual[c].size()
                                           << " samples, expected " << expected[c].size();
    std::size_t first = actual[c].size();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual[c].size(); ++i)
      if (actual[c][i] != expected[c][i] && differing++ == 0)
        first = i;
    if (differing > 0)
      return ::testing::AssertionFailure()
             << "channel " << c << ": " << differing << " samples differ, the first at " << first
             << " (" << actual[c][first] << ", expected " << expected[c][first] << ")";
  }
  return ::testing::AssertionSuccess();
}
