#include "host/session/gain_settling.h"

#include <algorithm>
#include <cstddef>

bool GainSettling::observe(bool reached, std::span<const double> gains,
                           std::span<const std::uint64_t> blocksBefore,
                           std::span<const std::uint64_t> blocksAfter)
{
  if (!reached)
  {
    mMark.reset();
    return false;
  }
  if (!mMark || mMark->blocks.size() != blocksBefore.size())
  {
    mMark = Mark{{gains.begin(), gains.end()}, {blocksAfter.begin(), blocksAfter.end()}};
    return false;
  }
  // At most one block more than counted after the marked reading can have started before it;
  // two more completed before this reading means one ran entirely between the two.
  for (std::size_t lane = 0; lane < mMark->blocks.size(); ++lane)
    if (blocksBefore[lane] < mMark->blocks[lane] + 2)
      return false;
  if (std::ranges::equal(gains, mMark->gains))
    return true;
  mMark = Mark{{gains.begin(), gains.end()}, {blocksAfter.begin(), blocksAfter.end()}};
  return false;
}
