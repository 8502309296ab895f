#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Decides when every instance's gain is in force and has arrived where it glides to, from the
// readings the host's main thread takes while its audio thread keeps processing. A status record
// cannot tell a gain that waits for the audio thread from one it has reached (both read as the
// target), and a glide close to its target reads as reached long before it stops moving. So a
// reading confirms an earlier one only when every lane has processed a whole block between the
// two and every gain reads exactly as before: that block took any waiting gain, and a gain still
// gliding would have moved in it. Only then does every render from here start from the same gain.
class GainSettling
{
public:
  // `reached`: the reading shows every gain applied and near its target. `gains`: each
  // instance's effective gain in the reading. `blocksBefore` and `blocksAfter`: each lane's
  // completed blocks, counted just before and just after the statuses were read. True once the
  // gains are in force and stand still.
  bool observe(bool reached, std::span<const double> gains,
               std::span<const std::uint64_t> blocksBefore,
               std::span<const std::uint64_t> blocksAfter);

private:
  // The reading later ones are compared with: its gains and the block counts after it.
  struct Mark
  {
    std::vector<double> gains;
    std::vector<std::uint64_t> blocks;
  };
  std::optional<Mark> mMark;
};
