#include "platform/dsp/fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <kissfft/kiss_fft.h>
#include <kissfft/kiss_fftr.h>
#include <memory>
#include <vector>

namespace
{
constexpr int kSmallestOrder = 4;
constexpr int kLargestOrder = 15;

struct ConfigDeleter
{
  void operator()(kiss_fft_state* config) const { kiss_fft_free(config); }
};

// One forward configuration per supported size, built once and then only read, so any thread
// may transform at the same time.
class Transforms
{
public:
  Transforms()
  {
    for (int order = kSmallestOrder; order <= kLargestOrder; ++order)
      mConfigs[order - kSmallestOrder].reset(kiss_fft_alloc(1 << order, 0, nullptr, nullptr));
  }

  kiss_fft_state* forSize(int size) const
  {
    if (size <= 0 || !std::has_single_bit(static_cast<unsigned>(size)))
      return nullptr;
    const int order = std::countr_zero(static_cast<unsigned>(size));
    if (order < kSmallestOrder || order > kLargestOrder)
      return nullptr;
    return mConfigs[order - kSmallestOrder].get();
  }

private:
  std::array<std::unique_ptr<kiss_fft_state, ConfigDeleter>, kLargestOrder - kSmallestOrder + 1>
      mConfigs;
};

const Transforms& transforms()
{
  static const Transforms instance;
  return instance;
}
} // namespace

void WDL_fft_init()
{
  transforms();
}

void WDL_fft(WDL_FFT_COMPLEX* buffer, int size)
{
  kiss_fft_state* config = transforms().forSize(size);
  if (!config)
    return;
  // Buffers of the call's own (the analysis worker calls it, never the audio thread): a
  // thread_local vector's destruction at thread exit crashes MinGW's runtime.
  const auto count = static_cast<std::size_t>(size);
  std::vector<kiss_fft_cpx> input(count), output(count);
  for (std::size_t i = 0; i < count; ++i)
    input[i] = {buffer[i].re, buffer[i].im};
  kiss_fft(config, input.data(), output.data());
  for (std::size_t i = 0; i < count; ++i)
    buffer[i] = {output[i].r, output[i].i};
}

int WDL_fft_permute(int, int index)
{
  // The transform leaves its bins in natural order.
  return index;
}

struct RealFft::State
{
  explicit State(int size)
      : config(transforms().forSize(size) ? kiss_fftr_alloc(size, 0, nullptr, nullptr) : nullptr),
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
  if (mState->config)
    kiss_fftr(mState->config, values, mState->bins.data());
}

float RealFft::magnitude(int k) const
{
  const kiss_fft_cpx& bin = mState->bins[static_cast<std::size_t>(k)];
  return std::sqrt(bin.r * bin.r + bin.i * bin.i);
}
