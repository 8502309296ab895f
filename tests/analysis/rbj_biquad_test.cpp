#include "analysis/rbj_biquad.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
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

// Sample by sample the stages must give, bit for bit, what running each stage over the whole
// block gives, and leave every filter's history where that leaves it: the next block hears it,
// and the last block, where every stage filters, hears the history of those that did not.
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
      RBJ::BiquadFilter::processPair(stage->first, expectedLeft.data(), stage->second,
                                     expectedRight.data(), frames);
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
                    StageCase{"SingleFrames", "fuf", {1, 1, 2, 1, 30}}),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });
} // namespace
