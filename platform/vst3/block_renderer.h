#pragma once

#include "platform/nonblocking.h"
#include "platform/vst3/interfaces.h"

#include <array>
#include <cstdint>

namespace iplug
{
class Plugin;
}

namespace vst3
{

// Plays one host block (ProcessData) through the plug-in on the audio thread: each parameter
// change takes effect at its sample offset, the block being split there; 32-bit samples pass
// through 64-bit buffers of its own; an input the host left without buffers (a deactivated
// bus) is silence, and output channels the plug-in does not fill are silenced. Values the
// plug-in sets itself go back to the host in the block's output parameter changes, at the
// offset they took effect; each output channel left all zeros is flagged silent, so that hosts
// can skip work downstream. A block of no frames only flushes parameter changes.
// Takes no lock and allocates nothing.
class BlockRenderer
{
public:
  // 32-bit audio passes through the plug-in in pieces of at most this many frames.
  static constexpr int kScratchFrames = 1024;
  // Parameters whose changes take effect at their own offsets; the changes of parameters past
  // these take effect at the start of the block.
  static constexpr int kMaxTrackedQueues = 64;
  // The fields of the host's process context that Render reads, as the host is told them:
  // a host fills only these. Only the transport state (playing or stopped) today.
  static constexpr std::uint32_t kProcessContextRequirements =
      V3_PROCESS_CTX_NEED_TRANSPORT_STATE;

  explicit BlockRenderer(iplug::Plugin& plugin) : mPlugin(plugin) {}

  // kInvalidArgument for data the interface does not allow (frames to play into an output
  // without buffers, a sample size other than 32 or 64 bits, a negative frame count); nothing
  // is played then, but the block's parameter changes take effect.
  tresult Render(const v3_process_data& data) STAVEMARK_NONBLOCKING;

private:
  struct Buffers
  {
    int channels = 0;        // played through the plug-in: 0..2
    int outputChannels = 0;  // of the output bus
    bool doublePrecision = true;
    bool silentInput = false;  // the input bus came without buffers
    void** inputs = nullptr;
    void** outputs = nullptr;
  };

  static bool FindBuffers(const v3_process_data& data, Buffers& buffers) STAVEMARK_NONBLOCKING;
  // One bit for each output channel whose frames are all zeros.
  static std::uint64_t SilentChannels(const Buffers& buffers, std::int32_t frames)
      STAVEMARK_NONBLOCKING;
  // Applies every change of the block at once; for a block that plays nothing.
  void ApplyAllChanges(const v3_process_data& data) STAVEMARK_NONBLOCKING;
  // Puts the values the plug-in set itself into the block's output changes at offset.
  void TellHostOfOwnValues(v3_param_changes** output, std::int32_t offset) STAVEMARK_NONBLOCKING;
  // Applies the changes due at or before frame `at`; returns the next frame a change is due at.
  std::int32_t ApplyChangesDue(v3_param_changes** changes, std::int32_t queues, std::int32_t at,
                               std::int32_t end) STAVEMARK_NONBLOCKING;
  void Play(const Buffers& buffers, std::int32_t start, std::int32_t frames)
      STAVEMARK_NONBLOCKING;
  void PlayPiece(const Buffers& buffers, std::int32_t start, std::int32_t frames)
      STAVEMARK_NONBLOCKING;

  iplug::Plugin& mPlugin;
  bool mTransportPlaying = false;
  std::array<std::int32_t, kMaxTrackedQueues> mNextPoint{};
  // Apart, not one buffer played in place: the plug-in's loops vectorise only where input and
  // output do not overlap.
  std::array<std::array<double, kScratchFrames>, 2> mScratchIn{};
  std::array<std::array<double, kScratchFrames>, 2> mScratchOut{};
};

} // namespace vst3
