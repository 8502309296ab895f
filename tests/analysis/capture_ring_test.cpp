#include "analysis/capture_ring.h"
#include "analysis/captured_audio.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace
{
constexpr CaptureSlotHeader kHeader{1, 48000, 2};

// A stereo block whose left channel counts frames from `first` and whose right is negated.
struct Block
{
  Block(int frames, double first)
      : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames))
  {
    std::iota(left.begin(), left.end(), first);
    for (size_t i = 0; i < right.size(); ++i)
      right[i] = -left[i];
  }
  const double* const* channels()
  {
    pointers[0] = left.data();
    pointers[1] = right.data();
    return pointers;
  }
  std::vector<double> left, right;
  const double* pointers[2] = {};
};

int PublishedSlots(CaptureRing& ring)
{
  int count = 0;
  for (; ring.front() != nullptr; ring.pop())
    ++count;
  return count;
}
} // namespace

TEST(CaptureRing, SmallBlocksAreGatheredIntoFullSlots)
{
  CaptureRing ring;
  double next = 0.0;
  for (int i = 0; i < 20; ++i, next += 32)
  {
    Block block(32, next);
    ASSERT_TRUE(ring.write(kHeader, true, block.channels(), 32));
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
  ring.flush();
  EXPECT_EQ(ring.pendingFrames(), 128u);
  slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->frames, 128u);
  EXPECT_DOUBLE_EQ(slot->samples[0][0], 512.0);
}

TEST(CaptureRing, ChangedHeaderPublishesTheOpenSlotAndAChangedDecisionStartsARun)
{
  CaptureRing ring;
  Block loud(100, 0.0);
  ASSERT_TRUE(ring.write(kHeader, true, loud.channels(), 100));
  Block quiet(100, 1000.0);
  ASSERT_TRUE(ring.write(kHeader, false, quiet.channels(), 100));
  Block next(100, 100.0);
  ASSERT_TRUE(ring.write(kHeader, true, next.channels(), 100));
  CaptureSlotHeader newer = kHeader;
  newer.generation = 2;
  ASSERT_TRUE(ring.write(newer, true, loud.channels(), 100));
  ring.flush();

  const CaptureSlot* slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->generation, 1u);
  EXPECT_EQ(slot->frames, 300u);
  ASSERT_EQ(slot->runCount, 3u);
  const bool expectedAudio[] = {true, false, true};
  for (uint32_t r = 0; r < 3; ++r)
  {
    EXPECT_EQ(slot->runs[r].frames, 100u);
    EXPECT_EQ(slot->runs[r].hasAudio, expectedAudio[r]);
  }
  // The samples of the runs with audio follow one another; the quiet run's are not kept.
  EXPECT_EQ(slot->audioFrames, 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_DOUBLE_EQ(slot->samples[0][i], i) << i;
  ring.pop();

  slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->generation, 2u);
  EXPECT_EQ(slot->frames, 100u);
  ring.pop();
  EXPECT_EQ(ring.front(), nullptr);
}

// A decision that flips with every tiny block costs no slot: the ring still holds 131072 frames,
// every frame in its own run, and the audio frames come out in order.
TEST(CaptureRing, FlippingDecisionsStillFillWholeSlots)
{
  for (const int blockFrames : {1, 2, 3, 7})
  {
    CaptureRing ring;
    double next = 0.0;
    int written = 0;
    for (int block = 0; written + blockFrames <= CaptureRing::kMaxBlockFrames; ++block)
    {
      const bool hasAudio = block % 2 == 0;
      Block samples(blockFrames, next);
      ASSERT_TRUE(ring.write(kHeader, hasAudio, samples.channels(), blockFrames))
          << blockFrames << " block " << block;
      next += hasAudio ? blockFrames : 0;
      written += blockFrames;
    }
    ring.flush();

    uint64_t frames = 0;
    double expected = 0.0;
    bool inOrder = true;
    bool runsAlternate = true;
    int slots = 0;
    for (; ring.front() != nullptr; ring.pop(), ++slots)
    {
      const CaptureSlot& slot = *ring.front();
      uint32_t runFrames = 0;
      for (uint32_t r = 0; r < slot.runCount; ++r)
      {
        runFrames += slot.runs[r].frames;
        runsAlternate =
            runsAlternate && (r == 0 || slot.runs[r].hasAudio != slot.runs[r - 1].hasAudio);
      }
      EXPECT_EQ(runFrames, slot.frames);
      frames += slot.frames;
      for (uint32_t i = 0; i < slot.audioFrames; ++i, expected += 1.0)
        inOrder = inOrder && slot.samples[0][i] == expected && slot.samples[1][i] == -expected;
    }
    EXPECT_EQ(frames, static_cast<uint64_t>(written)) << blockFrames;
    EXPECT_LE(slots, CaptureRing::kSlots) << blockFrames;
    EXPECT_GE(written, CaptureRing::kMaxBlockFrames - blockFrames) << blockFrames;
    EXPECT_TRUE(inOrder) << blockFrames;
    EXPECT_TRUE(runsAlternate) << blockFrames;
    EXPECT_EQ(expected, next) << blockFrames;
  }
}

TEST(CaptureRing, HoldsAtMost131072FramesWhateverTheBlockSize)
{
  struct Case
  {
    int blockFrames;
    int blocksThatFit;
  };
  for (const Case c : {Case{32, 4096}, Case{1000, 131}, Case{131072, 1}})
  {
    CaptureRing ring;
    Block block(c.blockFrames, 0.0);
    for (int i = 0; i < c.blocksThatFit; ++i)
      ASSERT_TRUE(ring.write(kHeader, true, block.channels(), c.blockFrames))
          << c.blockFrames << " block " << i;
    EXPECT_FALSE(ring.write(kHeader, true, block.channels(), c.blockFrames)) << c.blockFrames;
    ring.flush();
    EXPECT_LE(PublishedSlots(ring), CaptureRing::kSlots);
    // Once drained, the ring takes blocks again.
    EXPECT_TRUE(ring.write(kHeader, true, block.channels(), c.blockFrames));
  }
  CaptureRing ring;
  Block tooLong(131073, 0.0);
  EXPECT_FALSE(ring.write(kHeader, true, tooLong.channels(), 131073));
  ring.flush();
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
    bool shortHasAudio;
  };
  for (const Case c :
       {Case{"gathered", 32, true}, Case{"gathered, one frame short of a slot", 511, true},
        Case{"other decision", 32, false}})
  {
    CaptureRing ring;
    Block lead(c.shortFrames, 0.0);
    ASSERT_TRUE(ring.write(kHeader, c.shortHasAudio, lead.channels(), c.shortFrames)) << c.what;
    Block largest(CaptureRing::kMaxBlockFrames, c.shortFrames);
    ASSERT_TRUE(ring.write(kHeader, true, largest.channels(), CaptureRing::kMaxBlockFrames)) << c.what;
    ring.flush();

    uint64_t frames = 0;
    double nextLoud = c.shortHasAudio ? 0.0 : c.shortFrames;
    bool inOrder = true;
    for (; ring.front() != nullptr; ring.pop())
    {
      const CaptureSlot& slot = *ring.front();
      frames += slot.frames;
      for (uint32_t i = 0; i < slot.audioFrames; ++i, nextLoud += 1.0)
        inOrder = inOrder && slot.samples[0][i] == nextLoud && slot.samples[1][i] == -nextLoud;
    }
    EXPECT_EQ(frames, static_cast<uint64_t>(c.shortFrames + CaptureRing::kMaxBlockFrames))
        << c.what;
    EXPECT_TRUE(inOrder) << c.what;
    EXPECT_EQ(nextLoud, c.shortFrames + CaptureRing::kMaxBlockFrames) << c.what;
  }
}

TEST(CaptureRing, NullChannelWritesSilenceAndQuietSlotsCarryNoSamples)
{
  CaptureRing ring;
  Block block(512, 1.0);
  const double* channels[] = {block.left.data(), nullptr};
  ASSERT_TRUE(ring.write(kHeader, true, channels, 512));
  const CaptureSlot* slot = ring.front();
  ASSERT_NE(slot, nullptr);
  EXPECT_DOUBLE_EQ(slot->samples[0][10], 11.0);
  EXPECT_DOUBLE_EQ(slot->samples[1][10], 0.0);
  ring.pop();

  // A quiet block moves time on but copies nothing: its slot's samples keep what was there.
  Block loud(512, 100.0);
  ASSERT_TRUE(ring.write(kHeader, false, loud.channels(), 512));
  ring.flush();
  const CaptureSlot* quietSlot = ring.front();
  ASSERT_NE(quietSlot, nullptr);
  EXPECT_EQ(quietSlot->audioFrames, 0u);
  ASSERT_EQ(quietSlot->runCount, 1u);
  EXPECT_FALSE(quietSlot->runs[0].hasAudio);
  EXPECT_EQ(quietSlot->frames, 512u);
  EXPECT_DOUBLE_EQ(quietSlot->samples[0][10], 0.0);
  EXPECT_DOUBLE_EQ(quietSlot->samples[1][10], 0.0);
}

TEST(CapturedAudio, ReadsInOrderAcrossChunksAndFreesThem)
{
  CaptureRing ring;
  CapturedAudio audio;
  const int frames = CapturedAudio::kChunkFrames + 700;
  for (int start = 0; start < frames; start += 512)
  {
    const int n = std::min(512, frames - start);
    Block block(n, start);
    ASSERT_TRUE(ring.write(kHeader, true, block.channels(), n));
    ring.flush();
    audio.append(*ring.front(), 2);
    ring.pop();
  }
  EXPECT_EQ(audio.frames(), static_cast<uint64_t>(frames));
  // Float storage, one chunk per 16384 stereo frames.
  EXPECT_EQ(audio.bytesHeld(),
            2 * (2 * CapturedAudio::kChunkFrames * sizeof(float) + sizeof(void*)));

  ASSERT_EQ(audio.channels(), 2);
  // A read that crosses from the first chunk into the second.
  std::vector<double> left(8), right(8);
  audio.read(0, 16380, 8, 1.0, left.data());
  audio.read(1, 16380, 8, 0.5, right.data());
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_DOUBLE_EQ(left[static_cast<size_t>(i)], 16380 + i);
    EXPECT_DOUBLE_EQ(right[static_cast<size_t>(i)], -0.5 * (16380 + i));
  }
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
  ASSERT_TRUE(ring.write({1, 44100, 1}, true, block.channels(), 512));
  audio.append(*ring.front(), 1);
  EXPECT_EQ(audio.bytesHeld(), CapturedAudio::kChunkFrames * sizeof(float) + sizeof(void*));
  EXPECT_EQ(audio.channels(), 1);
  audio.clear();
  EXPECT_EQ(audio.frames(), 0u);
}
