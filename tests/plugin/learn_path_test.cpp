#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "analysis/processing_engine.h"
#include "plugin_test_support.h"
#include "tests/analysis/capture_test_support.h"
#include "tests/analysis/synthetic_tracks.h"

using namespace std::chrono_literals;

// One instance learns a voice-like track through block processing: played with the transport
// running, then fed silence with the transport stopped until the result is in (taken by the
// block itself or by the group monitor, whichever comes first).
TEST(LearnPath, InstanceLearnsThroughBlockProcessing)
{
  ScopedDataHome home;
  RecordingStavemark plugin;
  constexpr int kRate = 48000;
  constexpr int kBlock = 256;
  plugin.SetupProcessing(kRate, kBlock, 1);
  const std::vector<double> track = synthetic::Voice(4.0, kRate);

  std::vector<double> out(kBlock);
  double* outputs[] = {out.data()};
  // Faster than real time, but never further ahead than the capture keeps up with.
  const auto progress = [&] {
    CaptureProgress p;
    plugin.mEngine->getCaptureProgress(p);
    return p;
  };
  for (std::size_t start = 0; start + kBlock <= track.size(); start += kBlock)
  {
    ASSERT_TRUE(capture_test::KeepUp(progress));
    double* inputs[] = {const_cast<double*>(track.data() + start)};
    plugin.ProcessBuffers(inputs, outputs, kBlock, 1, true);
    ASSERT_EQ(out[0], track[start]);  // unity gain while learning
  }
  EXPECT_GT(plugin.mCapturedSeconds, 1.0);

  std::vector<double> silence(kBlock, 0.0);
  double* silent[] = {silence.data()};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!plugin.mLearned && std::chrono::steady_clock::now() < deadline)
  {
    plugin.ProcessBuffers(silent, outputs, kBlock, 1, false);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(plugin.mLearned) << "capture reason " << plugin.mCaptureReason << ", failure "
                               << plugin.mCaptureFailure;
  EXPECT_FALSE(plugin.mLearnArmed);
  EXPECT_FALSE(plugin.mTransportRunning);
  EXPECT_EQ(plugin.mAnalyzerStage, ProcessingEngine::kCaptureResult);
  EXPECT_EQ(plugin.mCaptureReason, kReasonTransportStop);
  LearnResult engineResult;
  plugin.mEngine->getLearnResult(engineResult);
  EXPECT_EQ(plugin.mLearnResult.referenceBandIndex, engineResult.referenceBandIndex);
  EXPECT_EQ(plugin.mLearnResult.referenceBandLUFS, engineResult.referenceBandLUFS);
  EXPECT_EQ(plugin.mLearnResult.detectedSource, engineResult.detectedSource);
  EXPECT_DOUBLE_EQ(plugin.mEngineGainDB, plugin.mEngine->mComputedGainDB.load());
}
