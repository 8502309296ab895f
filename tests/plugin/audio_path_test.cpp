/*
 * Drives the plugin's block processing through AudioBuffers and checks what each block does to the
 * output gain, the learn state, the reset hand-off and the cases where input is passed through.
 * Each test sets fields or parameters of a RecordingStavemark by hand, runs one or more blocks,
 * then reads the fields back. A gain change travels in steps: a parameter or the group marks a
 * pending value, the next block takes it up, and only OnIdleTimer sends it to the page as a
 * script. The group monitor is stopped once for the whole suite, so no background thread changes
 * the learn fields between steps.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "plugin/parameter_table.h"
#include "plugin_test_support.h"

namespace
{

class AudioPath : public ::testing::Test
{
protected:
  // The monitor would act on the learn state these tests set by hand.
  static void SetUpTestSuite() { GetGroupRegistry().stop(); }

  // Declared before plugin, so it is built before the instance and destroyed after it.
  ScopedDataHome home;
  RecordingStavemark plugin;
};

} // namespace

TEST_F(AudioPath, OutputGainGlidesWithAThirtyMillisecondTimeConstant)
{
  // 1323 frames at 44100 Hz is exactly 0.03 s, one time constant of the glide, so a single block
  // should cover 1 - e^-1, about 63.2%, of the way from unity to the target.
  plugin.SetupProcessing(44100.0, 1323, 2);
  plugin.mLearned = true;
  SetPlain(plugin, kOutputGain, 6.0);
  // 6 dB gives 10^(6/20), about 1.9953, as the assert checks, so exp(dB * kDBToLinear) is the
  // dB-to-linear conversion these tests use throughout.
  const double target = std::exp(6.0 * kDBToLinear);
  ASSERT_NEAR(plugin.mOutputGain.linear, 1.9953, 1e-4);

  AudioBuffers audio(2, 1323, 1.0);
  audio.ProcessThrough(plugin);
  // This is the fraction of the step covered, since the glide starts at 1.0. With the target at
  // 1.9953, a current gain near 1.629 gives 0.632.
  const double covered = (plugin.mCurrentGainLinear - 1.0) / (target - 1.0);
  EXPECT_NEAR(covered, 1.0 - std::exp(-1.0), 1e-9);
  // With an all-ones input, the last output sample equals the gain applied to it, so it must match
  // the gain left in mCurrentGainLinear after the block.
  EXPECT_DOUBLE_EQ(audio.out[1].back(), plugin.mCurrentGainLinear);
  EXPECT_NEAR(plugin.mCurrentGainDB, 20.0 * std::log10(plugin.mCurrentGainLinear), 1e-12);
  // One time constant still leaves about 37% of the step to go, so the glide has not settled.
  EXPECT_FALSE(plugin.mGainSettled);
}

TEST_F(AudioPath, PendingGainIsAppliedOnlyAtUnityOrOnceLearned)
{
  // Each row sets the learned flag and a pending dB value, and applied says whether the block
  // should take that value up. A pending 0 dB goes through even before learning, while a non-zero
  // value is dropped unless the instance has learned.
  struct Case
  {
    bool learned;
    double pendingDB;
    bool applied;
  };
  const Case cases[] = {
    {false, 0.0, true}, {false, -4.5, false}, {true, -4.5, true}, {true, 0.0, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.learned << " " << c.pendingDB);
    RecordingStavemark instance;
    instance.mLearned = c.learned;
    // A non-unity gain is already in force, so a dropped request shows as 7 dB and 3.0 staying
    // put.
    instance.mOutputGain.appliedDB = 7.0;
    instance.mOutputGain.linear = 3.0;
    instance.mOutputGain.pendingDB = c.pendingDB;
    instance.mOutputGain.pending = true;
    AudioBuffers audio(2, 64);
    audio.ProcessThrough(instance);
    // The pending flag ends cleared in every row, so a dropped request is discarded rather than
    // retried on the next block.
    EXPECT_FALSE(instance.mOutputGain.pending);
    EXPECT_EQ(instance.mOutputGain.appliedDB, c.applied ? c.pendingDB : 7.0);
    EXPECT_NEAR(instance.mOutputGain.linear, c.applied ? std::exp(c.pendingDB * kDBToLinear) : 3.0,
                1e-12);
    if (c.applied)
    {
      EXPECT_EQ(instance.GetParam(kOutputGain)->Value(), c.pendingDB);
    }
    // The audio thread only marks the value; the idle timer sends it to the page.
    EXPECT_TRUE(instance.scripts.empty());
    instance.OnIdleTimer();
    // Only an applied value yields a page script; a dropped one yields none.
    EXPECT_EQ(instance.scripts.size(), c.applied ? 1u : 0u);
  }
}

TEST_F(AudioPath, PagePushOfAnAppliedGainCarriesTheNormalisedValue)
{
  plugin.mLearned = true;
  plugin.mOutputGain.pendingDB = 3.0;
  plugin.mOutputGain.pending = true;
  AudioBuffers audio(2, 16);
  audio.ProcessThrough(plugin);
  plugin.OnIdleTimer();
  ASSERT_EQ(plugin.scripts.size(), 1u);
  // 3 dB on the -60 to 60 dB output gain range normalises to (3 + 60) / 120 = 0.525, printed with
  // six decimals.
  EXPECT_EQ(plugin.scripts[0], "SPVFD(0, 0.525000)");
}

TEST_F(AudioPath, MonoBlockAfterStereoSetupRecordsOneChannel)
{
  plugin.SetupProcessing(48000.0, 256, 2);
  AudioBuffers audio(1, 256, 0.25);
  audio.ProcessThrough(plugin, true);
  // The recorded channel count follows the block rather than the stereo setup, while the rate
  // comes from the setup.
  EXPECT_EQ(plugin.mLastChannelCount, 1);
  EXPECT_EQ(plugin.mLastSampleRate, 48000);
  // The gain is unity before learning, so the single channel is copied sample for sample.
  EXPECT_EQ(audio.out[0], audio.in[0]);  // unity gain
}

TEST_F(AudioPath, FractionalRateIsRecordedByItsWholePart)
{
  plugin.SetupProcessing(44144.1, 512, 2);
  // 44144.1 Hz is recorded as 44144, and the smoothing coefficient exp(-1 / (rate * 0.03)) is
  // computed from that whole value, so the 0.1 Hz fraction changes nothing.
  EXPECT_EQ(plugin.mLastSampleRate, 44144);
  EXPECT_NEAR(plugin.mGainSmoothing, std::exp(-1.0 / (44144 * 0.03)), 1e-15);
}

TEST_F(AudioPath, BypassCopiesInputAndLeavesThePluginUntouched)
{
  // The instance is learned with -12 dB set, so an unbypassed block must bring the output below
  // the 0.5 input.
  plugin.mLearned = true;
  SetPlain(plugin, kOutputGain, -12.0);
  SetPlain(plugin, kBypass, 1.0);
  AudioBuffers audio(2, 128, 0.5);
  audio.ProcessThrough(plugin, true);
  EXPECT_EQ(audio.out, audio.in);
  EXPECT_EQ(plugin.mProcessCallCount, 0u);
  // Even with the flag passed as true, a bypassed block leaves mTransportRunning false and the
  // call counter at 0, so none of the plugin's processing ran.
  EXPECT_FALSE(plugin.mTransportRunning);

  SetPlain(plugin, kBypass, 0.0);
  audio.ProcessThrough(plugin, true);
  EXPECT_EQ(plugin.mProcessCallCount, 1u);
  // Once unbypassed, the -12 dB gain, or the glide toward it, pulls the last sample below 0.5.
  EXPECT_LT(audio.out[0].back(), 0.5);
}

TEST_F(AudioPath, BlockThatCannotBeProcessedPassesInputThrough)
{
  plugin.SetupProcessing(48000.0, 0, 2);  // a host that reports no block size
  ASSERT_EQ(plugin.mLastBlockSize, 0);
  AudioBuffers audio(2, 32, 0.75);
  audio.ProcessThrough(plugin, true);
  // With a block size of 0 recorded, the 32-frame block is counted as a process call but copied
  // through unchanged.
  EXPECT_EQ(audio.out, audio.in);
  EXPECT_EQ(plugin.mProcessCallCount, 1u);

  // A recorded rate below 1 Hz: the gain in force is not applied and the format not taken up.
  RecordingStavemark noRate;
  noRate.SetupProcessing(48000.0, 32, 2);
  noRate.mLearned = true;
  SetPlain(noRate, kOutputGain, -12.0);
  // This is set after SetupProcessing so the setup cannot overwrite it.
  noRate.mLastSampleRate = 0;
  audio.ProcessThrough(noRate, true);
  EXPECT_EQ(audio.out, audio.in);
  EXPECT_EQ(noRate.mLastSampleRate, 0);
}

// Each block fills one of the capture's 512-frame windows.
TEST_F(AudioPath, LearnBlocksAreGatedByTheUsersLearnThreshold)
{
  // One window lasts 512 / 48000 s, about 10.67 ms. Each block below adds exactly that much to the
  // seconds counters, so plain equality holds.
  constexpr double kWindowSeconds = 512.0 / 48000.0;
  plugin.SetupProcessing(48000.0, 512, 1);
  // A constant 10^(-30/20), about 0.0316, gives the block a -30 dBFS peak.
  AudioBuffers audio(1, 512, std::pow(10.0, -30.0 / 20.0));  // peaks at -30 dBFS
  SetPlain(plugin, kLearnThreshold, -20.0);
  audio.ProcessThrough(plugin, true);
  EXPECT_EQ(plugin.mCapturedSeconds, 0.0) << "below a -20 dB threshold";
  // Playback time advances for a gated block too; the threshold only decides what the capture
  // keeps.
  EXPECT_EQ(plugin.mPlaybackSeconds, kWindowSeconds);

  // At -40 dB the same -30 dBFS signal is above the threshold, so the second block is captured in
  // full.
  SetPlain(plugin, kLearnThreshold, -40.0);
  audio.ProcessThrough(plugin, true);
  EXPECT_EQ(plugin.mCapturedSeconds, kWindowSeconds) << "above a -40 dB threshold";
}

TEST_F(AudioPath, NewResultReturnsTheOutputToUnityUntilTheGroupApplies)
{
  plugin.SetupProcessing(48000.0, 64, 2);
  plugin.mLearned = true;
  // A group gain is in force: the instance is learned and applied with -9 dB set, so one block
  // takes the gain below unity.
  plugin.mGroupApplied = true;
  SetPlain(plugin, kOutputGain, -9.0);
  AudioBuffers audio(2, 64, 1.0);
  audio.ProcessThrough(plugin);
  ASSERT_LT(plugin.mCurrentGainLinear, 1.0);

  // A new learn finishes while the old group gain is in force.
  ASSERT_TRUE(plugin.mEngine->restoreLearnResult(
    LearnResult{-20.0, 3.0, -30.0, 2, 3.0, kSourceKick, kSourceKick}, kOutputTargetLUFS));
  // Publishing the new result clears mGroupApplied but keeps mLearned, so the old group gain no
  // longer holds.
  plugin.PublishLearnResult();
  EXPECT_FALSE(plugin.mGroupApplied);
  EXPECT_TRUE(plugin.mLearned);
  audio.ProcessThrough(plugin);
  // The next block puts the applied gain, its linear value and the parameter back at 0 dB
  // together, with no glide toward the old -9 dB.
  EXPECT_EQ(plugin.mOutputGain.appliedDB, 0.0);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0);
  EXPECT_EQ(plugin.GetParam(kOutputGain)->Value(), 0.0);
}

TEST_F(AudioPath, RestoredResultIsInstalledWithItsGainAtOnce)
{
  plugin.SetupProcessing(48000.0, 64, 2);
  plugin.mLearnResult.Store(LearnResult{-20.0, 3.0, -30.0, 2, 3.0, kSourceKick, kSourceKick});
  // The gain is set on the parameter directly rather than through SetPlain, and mRestorePending
  // asks the next block to install the stored result.
  plugin.GetParam(kOutputGain)->Set(-4.5);
  plugin.mLearned = true;
  plugin.mLearnArmed = false;
  plugin.mRestorePending = true;
  AudioBuffers audio(2, 64, 1.0);
  audio.ProcessThrough(plugin);
  EXPECT_FALSE(plugin.mRestorePending);
  EXPECT_TRUE(plugin.mLearned);
  EXPECT_FALSE(plugin.mLearnArmed);
  EXPECT_DOUBLE_EQ(plugin.mOutputGain.appliedDB, -4.5);
  // The very first sample is already at -4.5 dB, so a restore installs its gain with no glide.
  EXPECT_NEAR(audio.out[0][0], std::exp(-4.5 * kDBToLinear), 1e-12);
  EXPECT_TRUE(plugin.mStatusChanged);

  RecordingStavemark corrupt;
  // This result differs from the good one only in its fourth field, 9 instead of 2. The block
  // rejects it, dropping learned and re-arming learning.
  corrupt.mLearnResult.Store(LearnResult{-20.0, 3.0, -30.0, 9, 3.0, kSourceKick, kSourceKick});
  corrupt.mLearned = true;
  corrupt.mLearnArmed = false;
  corrupt.mRestorePending = true;
  audio.ProcessThrough(corrupt);
  EXPECT_FALSE(corrupt.mLearned);
  EXPECT_TRUE(corrupt.mLearnArmed);
}

TEST_F(AudioPath, TrackTypeChangeBeforeLearningOnlyTellsTheEngine)
{
  SetPlain(plugin, kTrackType, kTrackSnare);
  AudioBuffers audio(2, 64);
  audio.ProcessThrough(plugin);
  // Before any learn, the block consumes a track type change and both flags end cleared.
  EXPECT_FALSE(plugin.mTrackTypeChanged);
  EXPECT_FALSE(plugin.mSourceChanged);
}

TEST_F(AudioPath, TrackTypeChangeAfterLearningReturnsTheOutputToUnity)
{
  plugin.mLearnResult.Store(LearnResult{-20.0, 3.0, -30.0, 2, 3.0, kSourceKick, kSourceKick});
  plugin.mLearned = true;
  plugin.mLearnArmed = false;
  plugin.mRestorePending = true;
  plugin.GetParam(kOutputGain)->Set(5.0);
  AudioBuffers audio(2, 64, 1.0);
  audio.ProcessThrough(plugin);
  ASSERT_TRUE(plugin.mLearned);

  // Switching to bass after learning relabels the stored result's source as bass and keeps the
  // instance learned. It also returns the gain and the parameter to 0 dB.
  SetPlain(plugin, kTrackType, kTrackBass);
  audio.ProcessThrough(plugin);
  EXPECT_TRUE(plugin.mSourceChanged);
  EXPECT_TRUE(plugin.mLearned);
  EXPECT_EQ(plugin.mLearnResult.source, kSourceBass);
  EXPECT_EQ(plugin.mOutputGain.appliedDB, 0.0);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0);
  EXPECT_EQ(plugin.GetParam(kOutputGain)->Value(), 0.0);
  plugin.OnIdleTimer();
  ASSERT_FALSE(plugin.scripts.empty());
  // 0 dB is the midpoint of the -60 to 60 dB range, so it normalises to 0.5.
  EXPECT_EQ(plugin.scripts.back(), "SPVFD(0, 0.500000)") << "the page shows 0 dB";
}

TEST_F(AudioPath, ResetStateOtherThanIdleSkipsTheLearnSectionButAppliesGain)
{
  // Any reset state other than idle makes the block skip the learn section. The state stays
  // requested and the track type flag survives, yet the pending unity gain is still taken up.
  plugin.mResetState.overwrite(ResetState::kRequested);
  plugin.mOutputGain.pendingDB = 0.0;
  plugin.mOutputGain.pending = true;
  plugin.mTrackTypeChanged = true;
  AudioBuffers audio(2, 64, 1.0);
  audio.ProcessThrough(plugin);
  EXPECT_EQ(plugin.mResetState.state(), ResetState::kRequested);
  EXPECT_TRUE(plugin.mTrackTypeChanged);
  EXPECT_FALSE(plugin.mOutputGain.pending);
}

TEST_F(AudioPath, ResetRequestedMidBlockEndsTheBlockInStateFour)
{
  plugin.mLearned = true;
  plugin.mGroupApplied = true;
  // 2^18 frames make a long block, widening the window in which the requester can take the section
  // during processing.
  AudioBuffers audio(2, 1 << 18, 0.1);
  bool requested = false;
  // On a busy machine the requester may not run during a block: try until it has.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!requested && std::chrono::steady_clock::now() < deadline)
  {
    // Each attempt starts from idle, so a failed attempt leaves nothing behind.
    plugin.mResetState.overwrite(ResetState::kIdle);
    std::atomic<bool> blockDone{false};
    std::atomic<bool> spinning{false};
    std::thread requester([&] {
      // Ask for the reset as a requester does, while the block holds the engine section.
      spinning = true;
      // blockDone ends the spin when a block finishes without a hand-over, so join never waits
      // forever.
      while (!blockDone)
      {
        if (plugin.mResetState.handSectionToReset())
        {
          requested = true;
          return;
        }
      }
    });
    while (!spinning)
      std::this_thread::yield();
    audio.ProcessThrough(plugin);
    blockDone = true;
    requester.join();
  }
  ASSERT_TRUE(requested);
  // After the hand-over the block ends in kSectionReleased, with the learned, group-applied, armed
  // and restore-pending flags all cleared.
  EXPECT_EQ(plugin.mResetState.state(), ResetState::kSectionReleased);
  EXPECT_FALSE(plugin.mLearned);
  EXPECT_FALSE(plugin.mGroupApplied);
  EXPECT_FALSE(plugin.mLearnArmed);
  EXPECT_FALSE(plugin.mRestorePending);
}
