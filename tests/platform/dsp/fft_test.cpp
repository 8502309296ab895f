#include "platform/dsp/fft.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// The sum that defines the transform, term by term, with exact twiddles from a table.
std::vector<std::complex<double>> naiveDft(const std::vector<float>& input)
{
  const std::size_t size = input.size();
  std::vector<std::complex<double>> twiddles(size);
  for (std::size_t i = 0; i < size; ++i)
    twiddles[i] = std::polar(1.0, -2.0 * std::numbers::pi * double(i) / double(size));
  std::vector<std::complex<double>> bins(size);
  for (std::size_t k = 0; k < size; ++k)
  {
    std::complex<double> sum;
    for (std::size_t n = 0; n < size; ++n)
      sum += double(input[n]) * twiddles[(k * n) % size];
    bins[k] = sum;
  }
  return bins;
}

class RealTransform : public testing::TestWithParam<int>
{
};

// Every bin of a real signal, 0 .. size/2, as the naive DFT gives it.
TEST_P(RealTransform, MagnitudesMatchANaiveDft)
{
  const int size = GetParam();
  std::mt19937 generator(static_cast<unsigned>(size) + 1);
  std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
  std::vector<float> values(static_cast<std::size_t>(size));
  for (float& value : values)
    value = distribution(generator);
  const auto expected = naiveDft(values);
  RealFft fft(size);
  fft.transform(values.data());
  for (int k = 0; k <= size / 2; ++k)
    ASSERT_NEAR(fft.magnitude(k), std::abs(expected[static_cast<std::size_t>(k)]), 1e-5 * size)
        << k;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealTransform, testing::Values(16, 256, 4096, 8192, 16384));

TEST(RealTransform, UnsupportedSizesGiveZeroBins)
{
  for (int size : {2, 8, 100, 65536})
  {
    const std::vector<float> values(static_cast<std::size_t>(size), 1.0f);
    RealFft fft(size);
    fft.transform(values.data());
    for (int k = 0; k <= size / 2; ++k)
      ASSERT_EQ(fft.magnitude(k), 0.0f) << size;
  }
}

} // namespace
