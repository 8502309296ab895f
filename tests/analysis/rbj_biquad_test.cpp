#include "analysis/rbj_biquad.h"
#include "analysis/rbj_biquad_chain.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// A stage as the case names it: 'f' both filters filter, 'u' both pass audio unchanged, 'm' only
// the first does.
struct StageCase
{
  std::string name;
  std::string stages;
  std::vector<int> blocks; // frames of each block in turn, before a last one of 8
};

// Left and right filters of one stage, designed so that every filtering stage differs.
struct StagePair
{
  RBJ::BiquadFilter first;
  RBJ::BiquadFilter second;
};

// Sets each stage's filters as its kind says; 'f' for every stage makes them all filter.
void design(std::vector<std::unique_ptr<StagePair>>& stages, const std::string& kinds)
{
  for (std::size_t s = 0; s < kinds.size(); ++s)
  {
    const int frequency = 60 + 700 * static_cast<int>(s);
    const RBJ::Coefficients filtering =
        RBJ::PeakingEQ::design({48000, frequency, 0.6, 4.0 + static_cast<double>(s)});
    const RBJ::Coefficients other = RBJ::HighPass::design({48000, frequency / 2, 0.7, 0.0});
    const RBJ::Coefficients unity = RBJ::PeakingEQ::design({48000, frequency, 0.6, 0.0});
    stages[s]->first.setCoefficients(kinds[s] == 'f' ? filtering : unity);
    stages[s]->second.setCoefficients(kinds[s] == 'u' ? unity : other);
  }
}

std::vector<std::unique_ptr<StagePair>> stagesOf(const std::string& kinds)
{
  std::vector<std::unique_ptr<StagePair>> stages;
  for (std::size_t s = 0; s < kinds.size(); ++s)
    stages.push_back(std::make_unique<StagePair>());
  design(stages, kinds);
  return stages;
}

class PairStages : public testing::TestWithParam<StageCase>
{
};

// Sample by sample the stages must give, bit for bit, what running each filter alone over the
// whole block gives, and leave every filter's history where that leaves it: the next block hears
// it, and the last block, where every stage filters, hears the history of those that did not.
TEST_P(PairStages, MatchStageAfterStageBitForBit)
{
  const StageCase& c = GetParam();
  auto expected = stagesOf(c.stages);
  auto actual = stagesOf(c.stages);
  const std::string allFiltering(c.stages.size(), 'f');
  std::vector<RBJ::BiquadFilter*> firsts, seconds;
  for (auto& stage : actual)
  {
    firsts.push_back(&stage->first);
    seconds.push_back(&stage->second);
  }
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (std::size_t block = 0; block <= c.blocks.size(); ++block)
  {
    if (block == c.blocks.size())
    {
      design(expected, allFiltering);
      design(actual, allFiltering);
    }
    const int frames = block < c.blocks.size() ? c.blocks[block] : 8;
    std::vector<double> left(static_cast<std::size_t>(frames)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
      left[i] = noise(random), right[i] = noise(random);
    std::vector<double> expectedLeft = left, expectedRight = right;
    for (auto& stage : expected)
    {
      stage->first.process(expectedLeft.data(), frames);
      stage->second.process(expectedRight.data(), frames);
    }
    RBJ::BiquadFilter::processPairs(firsts.data(), seconds.data(), static_cast<int>(firsts.size()),
                                    left.data(), right.data(), frames);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
      ASSERT_EQ(left[i], expectedLeft[i]) << "frame " << i << " of a block of " << frames;
      ASSERT_EQ(right[i], expectedRight[i]) << "frame " << i << " of a block of " << frames;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PairStages,
    testing::Values(StageCase{"One", "f", {300, 17}}, StageCase{"KWeighting", "ff", {256, 256, 5}},
                    StageCase{"MoreThanOneLoopHolds", "fffffffffff", {200, 33}},
                    StageCase{"UnchangedFirstMiddleAndLast", "uffuffu", {64, 9, 40}},
                    StageCase{"OnlyUnchanged", "uuu", {16, 3}},
                    StageCase{"ManyUnchanged", "uuuuuuuuufuuuuuuuuuf", {50, 12}},
                    StageCase{"OnePassingOfAPair", "fmf", {32, 32}},
                    StageCase{"SingleFrames", "fuf", {1, 1, 2, 1, 30}},
                    StageCase{"FiveAmongUnchanged", "fuffuffu", {0, 3, 4099, 2, 7}},
                    StageCase{"EightAndOneUnchanged", "ffffuffff", {1, 2, 3, 5, 1001}},
                    StageCase{"SevenUnchangedFirst", "ufffffff", {3, 2, 257}},
                    StageCase{"ShortBlocksOfEight", "ffffffff", {0, 1, 2, 3, 5, 9, 2, 1}}),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// The chain kernels on their own, for every stage count, over blocks shorter than the quads'
// lag and blocks of no particular length, the histories carrying from one block to the next.
enum class Kernel
{
  Pairs,
  Quads
};

using KernelCase = std::tuple<Kernel, int>;

// The last two values of a stream of samples, across blocks.
struct Tail
{
  double last = 0.0;
  double before = 0.0;

  void follow(const std::vector<double>& block)
  {
    for (const double v : block)
      before = last, last = v;
  }
};

class ChainKernels : public testing::TestWithParam<KernelCase>
{
};

// Every output sample, and every stage's history (its last two inputs and outputs), must equal
// what each filter alone gives.
TEST_P(ChainKernels, MatchEachFilterAloneBitForBit)
{
  const auto [kernel, count] = GetParam();
  if (kernel == Kernel::Quads && !RBJ::chain::quadsFit())
    GTEST_SKIP() << "the quads need AVX2, and a platform that aligns its stack for it";
  const auto run = kernel == Kernel::Quads ? RBJ::chain::runQuads : RBJ::chain::runPairs;
  const auto stageCount = static_cast<std::size_t>(count);
  RBJ::chain::Stages stages;
  std::vector<RBJ::BiquadFilter> firsts(stageCount), seconds(stageCount);
  for (std::size_t s = 0; s < stageCount; ++s)
  {
    const int frequency = 50 + 1300 * static_cast<int>(s);
    firsts[s].setCoefficients(RBJ::HighShelf::design({48000, frequency, 0.8, 2.0 + double(s)}));
    seconds[s].setCoefficients(RBJ::PeakingEQ::design({48000, frequency + 90, 1.3, -5.0}));
    stages[s] = {firsts[s].coefficients(), seconds[s].coefficients(), {}, {}};
  }
  // Tails of the input (0) and of each stage's output (s + 1), for each channel.
  std::vector<Tail> firstTails(stageCount + 1), secondTails(stageCount + 1);
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (const int frames : {0, 1, 2, 3, 5, 8, 9, 4099, 2, 1, 257, 3})
  {
    std::vector<double> left(static_cast<std::size_t>(frames)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
      left[i] = noise(random), right[i] = noise(random);
    std::vector<double> expectedLeft = left, expectedRight = right;
    firstTails[0].follow(left);
    secondTails[0].follow(right);
    for (std::size_t s = 0; s < stageCount; ++s)
    {
      firsts[s].process(expectedLeft.data(), frames);
      seconds[s].process(expectedRight.data(), frames);
      firstTails[s + 1].follow(expectedLeft);
      secondTails[s + 1].follow(expectedRight);
    }
    run(stages, count, left.data(), right.data(), frames);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
      ASSERT_EQ(left[i], expectedLeft[i]) << "frame " << i << " of a block of " << frames;
      ASSERT_EQ(right[i], expectedRight[i]) << "frame " << i << " of a block of " << frames;
    }
    for (std::size_t s = 0; s < stageCount; ++s)
      for (const auto& [history, tails] : {std::pair{stages[s].firstHistory, &firstTails},
                                           {stages[s].secondHistory, &secondTails}})
      {
        const Tail& in = (*tails)[s];
        const Tail& out = (*tails)[s + 1];
        ASSERT_EQ(history.x1, in.last) << "stage " << s << " after a block of " << frames;
        ASSERT_EQ(history.x2, in.before) << "stage " << s << " after a block of " << frames;
        ASSERT_EQ(history.y1, out.last) << "stage " << s << " after a block of " << frames;
        ASSERT_EQ(history.y2, out.before) << "stage " << s << " after a block of " << frames;
      }
  }
}

std::string kernelCaseName(const testing::TestParamInfo<KernelCase>& info)
{
  const auto [kernel, count] = info.param;
  return (kernel == Kernel::Quads ? "Quads" : "Pairs") + std::to_string(count);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChainKernels,
                         testing::Combine(testing::Values(Kernel::Pairs, Kernel::Quads),
                                          testing::Range(1, RBJ::chain::kMaxStages + 1)),
                         kernelCaseName);

// Where the CPU has AVX2, the quads must be what the filters run (outside Windows, whose
// compiler does not align its stack for them).
TEST(ChainDispatch, QuadsRunWhereTheCpuHasAvx2)
{
#if defined(_WIN32)
  EXPECT_FALSE(RBJ::chain::quadsFit());
#else
  EXPECT_EQ(RBJ::chain::quadsFit(), __builtin_cpu_supports("avx2") != 0);
#endif
}
} // namespace
