#include "platform/dsp/fft.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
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

// The magnitudes of a fixed signal at every supported size, bit for bit as Debian's shared
// libkissfft-float 131.1.0 gives them: the kissfft linked in must be compiled as Debian's is.
TEST(RealTransform, GivesTheBitsOfDebiansLibrary)
{
  std::uint64_t hash = 14695981039346656037u; // FNV-1a over every magnitude's bits
  std::uint32_t state = 12345;
  for (int size = 16; size <= 32768; size *= 2)
  {
    std::vector<float> values(static_cast<std::size_t>(size));
    for (float& value : values)
    {
      state = state * 1664525u + 1013904223u;
      value = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
    }
    RealFft fft(size);
    fft.transform(values.data());
    for (int k = 0; k <= size / 2; ++k)
      hash = (hash ^ std::bit_cast<std::uint32_t>(fft.magnitude(k))) * 1099511628211u;
  }
  EXPECT_EQ(hash, 0x5be8dc65d6b061e4u);
}

} // namespace
