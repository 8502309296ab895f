#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Decides when every instance's gain is in force, from the readings the host's main thread
// takes while its audio thread keeps processing. A status record cannot tell a gain that waits
// for the audio thread from one it has reached (both read as the target), so a reading confirms
// an earlier one only when every lane has processed a whole block between the two: that block
// took any waiting gain, and the later reading then shows where the glide really is.
class GainSettling
{
public:
  // `reached`: the reading shows every gain applied and at its target. `blocksBefore` and
  // `blocksAfter`: each lane's completed blocks, counted just before and just after the
  // statuses were read. True once the gains are in force.
  bool observe(bool reached, std::span<const std::uint64_t> blocksBefore,
               std::span<const std::uint64_t> blocksAfter);

private:
  // Block counts after the first reading of the current run of readings that all reached.
  std::optional<std::vector<std::uint64_t>> mFirstReached;
};
