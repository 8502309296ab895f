/*
 * Computes the magnitudes of a real forward transform with kiss_fft. State owns the kiss
 * configuration, which is made only for a supported size, and the bin buffer. transform writes the
 * bins from the input values, and magnitude reads one bin back afterwards.
 */
#include "platform/dsp/fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <kiss_fftr.h>
#include <memory>
#include <vector>

namespace
{
// Powers of two from 16 to 32768.
bool IsSupportedSize(int size)
{
  return size >= 16 && size <= 32768 && std::has_single_bit(static_cast<unsigned>(size));
}
} // namespace

struct RealFft::State
{
  // The bin count uses a size of at least 2, so even size 0 gets 2 zero bins. An unsupported size
  // leaves config null.
  explicit State(int size)
      : config(IsSupportedSize(size) ? kiss_fftr_alloc(size, 0, nullptr, nullptr) : nullptr),
        bins(static_cast<std::size_t>(std::max(size, 2) / 2 + 1), kiss_fft_cpx{0.0f, 0.0f})
  {
  }
  ~State() { kiss_fftr_free(config); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  kiss_fftr_cfg config;
  std::vector<kiss_fft_cpx> bins;
};

RealFft::RealFft(int size) : mState(std::make_unique<State>(size)) {}

RealFft::~RealFft() = default;

void RealFft::transform(const float* values)
{
  // With a null config the transform is skipped, so the bins keep their zeros.
  if (mState->config)
    kiss_fftr(mState->config, values, mState->bins.data());
}

float RealFft::magnitude(int k) const
{
  // k is not range-checked and must lie in 0 .. size/2.
  const kiss_fft_cpx& bin = mState->bins[static_cast<std::size_t>(k)];
  return std::sqrt(bin.r * bin.r + bin.i * bin.i);
}
