/*
 * Tests CaptureRing, which gathers blocks of two channels into windows of CaptureSlot::kFrames
 * frames under a header, marks each window as audio from its own peak against the threshold, and
 * hands published windows to a consumer through front and pop. flush publishes the window still
 * open, and a write under a different header publishes it first. The CapturedAudio tests feed
 * published slots to append and check read, bytesHeld and clear. Block numbers its frames so that
 * any slot's contents show which frames it holds and in what order.
 */
#include "analysis/capture_ring.h"
#include "analysis/captured_audio.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace
{
// Fields in the order generation, sample rate, channel count, as the brace header built in the
// fifth test shows.
constexpr CaptureSlotHeader kHeader{1, 48000, 2};
constexpr double kThresholdDB = -50.0;

// A stereo block whose left channel counts frames from `first` and whose right is negated.
struct Block
{
  // left[i] = first + i and right[i] = -left[i], so Block(32, 64) holds 64..95 on the left and
  // -64..-95 on the right.
  Block(int frames, double first)
      : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames))
  {
    std::iota(left.begin(), left.end(), first);
    for (size_t i = 0; i < right.size(); ++i)
      right[i] = -left[i];
  }
  // The pointers are set again on each call so they always point at this object's vectors, even
  // after a copy.
  const double* const* channels()
  {
    pointers[0] = left.data();
    pointers[1] = right.data();
    return pointers;
  }
  std::vector<double> left, right;
  const double* pointers[2] = {};
};

// Writes the block, which must fit.
void Write(CaptureRing& ring, Block& block, const CaptureSlotHeader& header = kHeader)
{
  const auto frames = static_cast<int>(block.left.size());
  // A failed ASSERT leaves only this helper, not the test; the frame count goes into the message.
  ASSERT_TRUE(ring.write(header, block.channels(), frames, kThresholdDB).fitted) << frames;
}

int PublishedSlots(CaptureRing& ring)
{
  int count = 0;
  // Pops every slot it counts, so the ring is empty on return.
  for (; ring.front() != nullptr; ring.pop())
    ++count;
  return count;
}
} // namespace

TEST(CaptureRing, SmallBlocksAreGatheredIntoFullSlots)
{
  CaptureRing ring;
  double next = 0.0;
  // `next` moves on by each block's length, so the 640 frames are numbered 0..639 across blocks.
  for (int i = 0; i < 20; ++i, next += 32)
  {
    Block block(32, next);
    Write(ring, block);
  }
  // 640 frames: one full slot published, 128 frames still open; only what is published
  // counts as waiting for the consumer.
  EXPECT_EQ(ring.pendingFrames(), 512u);
  const CaptureSlot* slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->frames, 512u);
  EXPECT_EQ(slot->generation, 1u);
  EXPECT_DOUBLE_EQ(slot->samples[0][511], 511.0);
  EXPECT_DOUBLE_EQ(slot->samples[1][300], -300.0);
  ring.pop();
  EXPECT_EQ(ring.front(), nullptr);
  EXPECT_EQ(ring.pendingFrames(), 0u);
  // The 128 open frames are loud, so the whole count comes back as audio frames and they now wait
  // for the consumer.
  EXPECT_EQ(ring.flush(kHeader, kThresholdDB), 128u) << "its frames reach the threshold";
  EXPECT_EQ(ring.pendingFrames(), 128u);
  slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->frames, 128u);
  // The published remainder starts where the first slot ended, at frame 512.
  EXPECT_DOUBLE_EQ(slot->samples[0][0], 512.0);
}

// A window is judged whole, on its own peak: a quiet block inside a loud window is kept with it.
TEST(CaptureRing, ChangedHeaderPublishesTheOpenSlotAndAWindowIsJudgedWhole)
{
  CaptureRing ring;
  Block loud(100, 0.0);
  Write(ring, loud);
  Block quiet(100, 0.0);
  for (size_t i = 0; i < 100; ++i)
    quiet.left[i] = quiet.right[i] = 1e-4;
  Write(ring, quiet);
  Block next(100, 200.0);
  Write(ring, next);
  CaptureSlotHeader newer = kHeader;
  newer.generation = 2;
  // All 300 frames are in one open window, which counts as audio only for the header it was opened
  // under.
  EXPECT_EQ(ring.openAudioFrames(kHeader, kThresholdDB), 300u);
  EXPECT_EQ(ring.openAudioFrames(newer, kThresholdDB), 0u) << "the open window is the old header's";
  // The new header publishes the 300-frame window of generation 1 and opens a new window holding
  // the quiet block.
  const CaptureBlockWrite written = ring.write(newer, quiet.channels(), 100, kThresholdDB);
  EXPECT_EQ(written.audioFrames, 0u) << "the old header's window counts for nobody";
  EXPECT_EQ(ring.flush(newer, kThresholdDB), 0u) << "a quiet window has no audio";

  const CaptureSlot* slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->generation, 1u);
  EXPECT_EQ(slot->frames, 300u);
  EXPECT_TRUE(slot->hasAudio);
  for (int i = 0; i < 100; ++i)
  {
    EXPECT_DOUBLE_EQ(slot->samples[0][i], i) << i;
    EXPECT_DOUBLE_EQ(slot->samples[0][100 + i], 1e-4) << i;
    EXPECT_DOUBLE_EQ(slot->samples[1][200 + i], -(200.0 + i)) << i;
  }
  ring.pop();

  slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->generation, 2u);
  EXPECT_EQ(slot->frames, 100u);
  // Generation 2's window holds only the quiet block, so it has no audio.
  EXPECT_FALSE(slot->hasAudio);
  ring.pop();
  EXPECT_EQ(ring.front(), nullptr);
}

// However the blocks fall, the windows are those of the frames counted from the first: the ring
// still holds 131072 frames in tiny blocks, every frame comes out in order, and each window has
// audio exactly when its own frames reach the threshold.
TEST(CaptureRing, TinyBlocksFillWholeWindowsEachJudgedOnItsFrames)
{
  // Blocks of 3 and 7 frames do not divide 512, so they straddle window boundaries.
  for (const int blockFrames : {1, 2, 3, 7})
  {
    CaptureRing ring;
    int written = 0;
    uint32_t audioFrames = 0;
    // Stops before passing kMaxBlockFrames: with blocks of 7, `written` ends at 131068, since one
    // more block would reach 131075.
    for (; written + blockFrames <= CaptureRing::kMaxBlockFrames; written += blockFrames)
    {
      // Every other window is quiet; the frames of the others count up.
      Block samples(blockFrames, written);
      // Windows with an odd index, counted from frame 0, go quiet, so published slots alternate
      // audio, quiet, audio, starting with audio.
      for (int i = 0; i < blockFrames; ++i)
        if ((written + i) / CaptureSlot::kFrames % 2 == 1)
          samples.left[i] = samples.right[i] = 1e-4;
      const CaptureBlockWrite result =
          ring.write(kHeader, samples.channels(), blockFrames, kThresholdDB);
      ASSERT_TRUE(result.fitted) << blockFrames << " at " << written;
      audioFrames += result.audioFrames;
    }
    audioFrames += ring.flush(kHeader, kThresholdDB);

    uint64_t frames = 0;
    uint32_t framesWithAudio = 0;
    bool inOrder = true;
    bool judgedOnOwnFrames = true;
    int slots = 0;
    for (; ring.front() != nullptr; ring.pop(), ++slots)
    {
      const CaptureSlot& slot = *ring.front();
      // A slot is whole when it is full, or when it is the last and ends exactly at `written`.
      const bool whole = slot.frames == CaptureSlot::kFrames ||
                         frames + slot.frames == static_cast<uint64_t>(written);
      judgedOnOwnFrames = judgedOnOwnFrames && whole && slot.hasAudio == (slots % 2 == 0);
      for (uint32_t i = 0; i < slot.frames; ++i)
        if (slot.hasAudio)
        {
          const auto expected = static_cast<double>(frames + i);
          inOrder = inOrder && slot.samples[0][i] == expected && slot.samples[1][i] == -expected;
        }
      frames += slot.frames;
      framesWithAudio += slot.hasAudio ? slot.frames : 0;
    }
    EXPECT_EQ(frames, static_cast<uint64_t>(written)) << blockFrames;
    EXPECT_LE(slots, CaptureRing::kSlots) << blockFrames;
    EXPECT_GE(written, CaptureRing::kMaxBlockFrames - blockFrames) << blockFrames;
    EXPECT_TRUE(inOrder) << blockFrames;
    EXPECT_TRUE(judgedOnOwnFrames) << blockFrames;
    EXPECT_EQ(audioFrames, framesWithAudio) << blockFrames;
  }
}

TEST(CaptureRing, HoldsAtMost131072FramesWhateverTheBlockSize)
{
  struct Case
  {
    int blockFrames;
    int blocksThatFit;
  };
  // 32 × 4096 and 131072 × 1 fill exactly 131072 frames; 1000 × 131 = 131000, and a 132nd block
  // would pass the limit.
  for (const Case c : {Case{32, 4096}, Case{1000, 131}, Case{131072, 1}})
  {
    CaptureRing ring;
    Block block(c.blockFrames, 0.0);
    for (int i = 0; i < c.blocksThatFit; ++i)
      ASSERT_TRUE(ring.write(kHeader, block.channels(), c.blockFrames, kThresholdDB).fitted)
          << c.blockFrames << " block " << i;
    EXPECT_FALSE(ring.write(kHeader, block.channels(), c.blockFrames, kThresholdDB).fitted)
        << c.blockFrames;
    // Publishing the open window lets the drain below empty the ring completely.
    ring.flush(kHeader, kThresholdDB);
    EXPECT_LE(PublishedSlots(ring), CaptureRing::kSlots);
    // Once drained, the ring takes blocks again.
    EXPECT_TRUE(ring.write(kHeader, block.channels(), c.blockFrames, kThresholdDB).fitted);
  }
  CaptureRing ring;
  // One frame more than the largest block is refused even by an empty ring, and the refusal leaves
  // nothing to publish.
  Block tooLong(131073, 0.0);
  EXPECT_FALSE(ring.write(kHeader, tooLong.channels(), 131073, kThresholdDB).fitted);
  ring.flush(kHeader, kThresholdDB);
  EXPECT_EQ(ring.front(), nullptr);
}

// The largest block an empty ring takes is taken right after a short one too, whether the
// short one is still being gathered or its slot was just published for another header; every
// frame comes out in order.
TEST(CaptureRing, LargestBlockFitsAfterAShortOne)
{
  struct Case
  {
    const char* what;
    int shortFrames;
    uint64_t shortGeneration;
  };
  for (const Case c :
       {Case{"gathered", 32, 1}, Case{"gathered, one frame short of a slot", 511, 1},
        Case{"another header", 32, 0}})
  {
    CaptureRing ring;
    Block lead(c.shortFrames, 0.0);
    Write(ring, lead, {c.shortGeneration, kHeader.sampleRate, kHeader.channels});
    // Numbering starts at shortFrames, so the large block continues the lead's frame count.
    Block largest(CaptureRing::kMaxBlockFrames, c.shortFrames);
    Write(ring, largest);
    ring.flush(kHeader, kThresholdDB);

    uint64_t frames = 0;
    bool inOrder = true;
    for (; ring.front() != nullptr; ring.pop())
    {
      const CaptureSlot& slot = *ring.front();
      for (uint32_t i = 0; i < slot.frames; ++i)
      {
        const auto expected = static_cast<double>(frames + i);
        inOrder = inOrder && slot.samples[0][i] == expected && slot.samples[1][i] == -expected;
      }
      frames += slot.frames;
    }
    // The ring ends up holding more than kMaxBlockFrames in total, the lead plus the largest
    // block.
    EXPECT_EQ(frames, static_cast<uint64_t>(c.shortFrames + CaptureRing::kMaxBlockFrames))
        << c.what;
    EXPECT_TRUE(inOrder) << c.what;
  }
}

TEST(CaptureRing, NullChannelWritesSilence)
{
  CaptureRing ring;
  Block block(512, 1.0);
  // The null right channel becomes zeros; the left counts from 1, so frame 10 holds 11.
  const double* channels[] = {block.left.data(), nullptr};
  // A full 512-frame window is published by the write itself, without a flush.
  ASSERT_EQ(ring.write(kHeader, channels, 512, kThresholdDB).audioFrames, 512u);
  const CaptureSlot* slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->hasAudio);
  EXPECT_DOUBLE_EQ(slot->samples[0][10], 11.0);
  EXPECT_DOUBLE_EQ(slot->samples[1][10], 0.0);
}

TEST(CapturedAudio, ReadsInOrderAcrossChunksAndFreesThem)
{
  CaptureRing ring;
  CapturedAudio audio;
  // 700 frames beyond one chunk make a second chunk; the last block is shorter than 512.
  const int frames = CapturedAudio::kChunkFrames + 700;
  for (int start = 0; start < frames; start += 512)
  {
    const int n = std::min(512, frames - start);
    Block block(n, start);
    Write(ring, block);
    ring.flush(kHeader, kThresholdDB);
    audio.append(*ring.front(), 2);
    ring.pop();
  }
  EXPECT_EQ(audio.frames(), static_cast<uint64_t>(frames));
  // Float storage, one chunk per kChunkFrames stereo frames.
  EXPECT_EQ(audio.bytesHeld(),
            2 * (2 * CapturedAudio::kChunkFrames * sizeof(float) + sizeof(void*)));

  ASSERT_EQ(audio.channels(), 2);
  // A read that crosses from the first chunk into the second.
  std::vector<double> left(8), right(8);
  // Starting 4 frames before the first chunk's end, the 8-frame read takes 4 frames from each
  // chunk.
  constexpr int kBeforeEnd = CapturedAudio::kChunkFrames - 4;
  audio.read(0, kBeforeEnd, 8, 1.0, left.data());
  // The fourth argument scales the samples read: 0.5 turns right's -(n) into -0.5n.
  audio.read(1, kBeforeEnd, 8, 0.5, right.data());
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_DOUBLE_EQ(left[static_cast<size_t>(i)], kBeforeEnd + i);
    EXPECT_DOUBLE_EQ(right[static_cast<size_t>(i)], -0.5 * (kBeforeEnd + i));
  }
  // The last frame, read alone, still maps to the second chunk.
  audio.read(0, static_cast<size_t>(frames) - 1, 1, 1.0, left.data());
  EXPECT_DOUBLE_EQ(left[0], frames - 1);

  audio.clear();
  EXPECT_EQ(audio.frames(), 0u);
  EXPECT_EQ(audio.channels(), 0);
  EXPECT_EQ(audio.bytesHeld(), 0u);
}

TEST(CapturedAudio, MonoCaptureHoldsMonoChunks)
{
  CaptureRing ring;
  CapturedAudio audio;
  Block block(512, 0.0);
  // The header declares one channel although the block carries two pointers, so only mono data is
  // kept.
  Write(ring, block, {1, 44100, 1});
  audio.append(*ring.front(), 1);
  // One whole chunk is held for only 512 frames, so storage grows a chunk at a time.
  EXPECT_EQ(audio.bytesHeld(), CapturedAudio::kChunkFrames * sizeof(float) + sizeof(void*));
  EXPECT_EQ(audio.channels(), 1);
  audio.clear();
  EXPECT_EQ(audio.frames(), 0u);
}
