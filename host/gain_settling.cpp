#include "host/gain_settling.h"

#include <cstddef>

bool GainSettling::observe(bool reached, std::span<const std::uint64_t> blocksBefore,
                           std::span<const std::uint64_t> blocksAfter)
{
  if (!reached)
  {
    mFirstReached.reset();
    return false;
  }
  if (!mFirstReached)
  {
    mFirstReached.emplace(blocksAfter.begin(), blocksAfter.end());
    return false;
  }
  // At most one block more than counted after the first reading can have started before it;
  // two more completed before this reading means one ran entirely between the two.
  const std::vector<std::uint64_t>& first = *mFirstReached;
  if (blocksBefore.size() != first.size())
    return false;
  for (std::size_t lane = 0; lane < first.size(); ++lane)
    if (blocksBefore[lane] < first[lane] + 2)
      return false;
  return true;
}
