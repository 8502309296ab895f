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
std::vector<std::complex<double>> naiveDft(const std::vector<WDL_FFT_COMPLEX>& input)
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
      sum += std::complex<double>(input[n].re, input[n].im) * twiddles[(k * n) % size];
    bins[k] = sum;
  }
  return bins;
}

class ForwardTransform : public testing::TestWithParam<int>
{
};

TEST_P(ForwardTransform, MatchesANaiveDftThroughThePermutation)
{
  WDL_fft_init();
  const int size = GetParam();
  std::mt19937 generator(static_cast<unsigned>(size));
  std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
  std::vector<WDL_FFT_COMPLEX> buffer(static_cast<std::size_t>(size));
  for (auto& value : buffer)
    value = {distribution(generator), distribution(generator)};

  const auto expected = naiveDft(buffer);
  WDL_fft(buffer.data(), size);
  const double tolerance = 1e-5 * size;
  for (int k = 0; k < size; ++k)
  {
    const WDL_FFT_COMPLEX& bin = buffer[static_cast<std::size_t>(WDL_fft_permute(size, k))];
    ASSERT_NEAR(bin.re, expected[static_cast<std::size_t>(k)].real(), tolerance) << k;
    ASSERT_NEAR(bin.im, expected[static_cast<std::size_t>(k)].imag(), tolerance) << k;
  }
}

// The analysis transforms 4096 points up to 48 kHz, 8192 up to 96 kHz and 16384 above.
INSTANTIATE_TEST_SUITE_P(Sizes, ForwardTransform, testing::Values(16, 256, 4096, 8192, 16384));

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
  std::vector<WDL_FFT_COMPLEX> complexValues;
  for (float& value : values)
  {
    value = distribution(generator);
    complexValues.push_back({value, 0.0f});
  }
  const auto expected = naiveDft(complexValues);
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

TEST(ForwardTransform, UnsupportedSizesLeaveTheBuffer)
{
  WDL_fft_init();
  for (int size : {0, 8, 100, 65536})
  {
    std::vector<WDL_FFT_COMPLEX> buffer(static_cast<std::size_t>(size), {1.0f, 0.5f});
    WDL_fft(buffer.data(), size);
    for (const auto& value : buffer)
      ASSERT_TRUE(value.re == 1.0f && value.im == 0.5f) << size;
  }
}
} // namespace
