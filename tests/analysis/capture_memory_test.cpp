// Running out of memory on the capture worker's thread fails the capture with its own code:
// every operator new of this program can be made to refuse a capture chunk.

#include "analysis/capture_worker.h"
#include "analysis/captured_audio.h"
#include "capture_test_support.h"
#include "tests/replaced_operator_new.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace
{
std::atomic<bool> gRefuseChunks{false};
constexpr std::size_t kStereoChunkBytes = 2 * CapturedAudio::kChunkFrames * sizeof(float);
} // namespace

void OnAllocation(std::size_t size)
{
  if (size >= kStereoChunkBytes && gRefuseChunks.load())
    throw std::bad_alloc();
}

TEST(CaptureWorker, RunningOutOfMemoryFailsTheCaptureWithCodeThree)
{
  CaptureWorker worker;
  worker.resetCapture(44100, 2);
  const std::vector<double> loud(512, 0.5);
  const double* channels[] = {loud.data(), loud.data()};
  gRefuseChunks = true;
  for (int i = 0; i < 8; ++i)
    worker.pushBlock(channels, 512, true, -50.0);
  const bool failed = capture_test::WaitFor(
      [&] { return worker.progress().failureCode != kFailureNone; }, std::chrono::seconds(20));
  gRefuseChunks = false;
  ASSERT_TRUE(failed);
  EXPECT_EQ(worker.progress().failureCode, kFailureOutOfMemory);
  EXPECT_EQ(worker.progress().reason, kReasonFailed);
}
