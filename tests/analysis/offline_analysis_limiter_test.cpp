#include "analysis/offline_analysis_limiter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(OfflineAnalysisLimiter, ThreeGuardsShareTwoTurns)
{
  CaptureControl a, b, c;
  OfflineAnalysisLimiter& limiter = OfflineAnalysisLimiter::instance();
  std::optional<OfflineAnalysisSlot> first(std::in_place, a, 1);
  std::optional<OfflineAnalysisSlot> second(std::in_place, b, 1);
  ASSERT_TRUE(first->acquired());
  ASSERT_TRUE(second->acquired());
  EXPECT_EQ(limiter.activeCount(), 2);

  std::atomic<bool> thirdAcquired{false};
  std::thread third(
      [&]
      {
        OfflineAnalysisSlot slot(c, 1);
        thirdAcquired = slot.acquired();
      });
  std::this_thread::sleep_for(60ms);
  EXPECT_FALSE(thirdAcquired); // still waiting
  first.reset();
  third.join();
  EXPECT_TRUE(thirdAcquired);
  EXPECT_EQ(limiter.activeCount(), 1);
  second.reset();
  EXPECT_EQ(limiter.activeCount(), 0);
}

TEST(OfflineAnalysisLimiter, WaiterGivesUpOnNewGenerationOrStop)
{
  for (const bool stop : {false, true})
  {
    CaptureControl a, b, waiter;
    OfflineAnalysisSlot first(a, 1), second(b, 1);
    std::chrono::steady_clock::duration waited{};
    bool acquired = true;
    std::thread third(
        [&]
        {
          OfflineAnalysisSlot slot(waiter, 1);
          acquired = slot.acquired();
        });
    std::this_thread::sleep_for(40ms);
    const auto start = std::chrono::steady_clock::now();
    if (stop)
      waiter.requestStop();
    else
      waiter.advanceGeneration();
    third.join();
    waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(acquired);
    // Nothing notifies the waiter: it gives up at its own 25 ms re-test. On a busy machine the
    // thread may wait long for the processor, so only a waiter that hangs fails the bound.
    EXPECT_LT(waited, 10s) << "gives up at its re-test, without a notification";
    EXPECT_EQ(OfflineAnalysisLimiter::instance().activeCount(), 2);
  }
  EXPECT_EQ(OfflineAnalysisLimiter::instance().activeCount(), 0);
}

// A waiter re-tests at least every 25 ms. Waiters that began to wait 8 ms apart all have their
// generation moved on at once: each gives up at its next re-test, so the last within 25 ms,
// where one that re-tests every 60 ms keeps some waiting for more than 50. A thread that waits
// long for the processor only makes an attempt slower, so one quick attempt of a few dozen is
// enough.
TEST(OfflineAnalysisLimiter, WaiterReTestsEvery25Milliseconds)
{
  constexpr int kWaiters = 8;
  CaptureControl a, b;
  const OfflineAnalysisSlot first(a, 1), second(b, 1);
  std::chrono::steady_clock::duration quickest = std::chrono::hours(1);
  for (int attempt = 0; attempt < 30 && quickest >= 40ms; ++attempt)
  {
    std::array<CaptureControl, kWaiters> waiters;
    std::array<std::chrono::steady_clock::time_point, kWaiters> gaveUp{};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
    {
      threads.emplace_back(
          [&, i]
          {
            const OfflineAnalysisSlot slot(waiters[static_cast<size_t>(i)], 1);
            gaveUp[static_cast<size_t>(i)] = std::chrono::steady_clock::now();
          });
      std::this_thread::sleep_for(8ms);
    }
    const auto moved = std::chrono::steady_clock::now();
    for (CaptureControl& waiter : waiters)
      waiter.advanceGeneration();
    for (std::thread& thread : threads)
      thread.join();
    std::chrono::steady_clock::duration last{};
    for (const auto& time : gaveUp)
      last = std::max(last, time - moved);
    quickest = std::min(quickest, last);
  }
  EXPECT_LT(quickest, 40ms);
  EXPECT_EQ(OfflineAnalysisLimiter::instance().activeCount(), 2);
}

TEST(OfflineAnalysisLimiter, FailedOrStaleGenerationTakesNoFreeTurn)
{
  CaptureControl failed;
  failed.publishFailure(1, 2);
  EXPECT_FALSE(OfflineAnalysisSlot(failed, 1).acquired());
  CaptureControl stale;
  EXPECT_FALSE(OfflineAnalysisSlot(stale, 2).acquired());
  EXPECT_EQ(OfflineAnalysisLimiter::instance().activeCount(), 0);
}

TEST(CaptureControl, FailuresAreStickyPerGeneration)
{
  struct Step
  {
    uint64_t generation;
    uint32_t code;
    uint32_t failureOfTwo; // failure seen for generation 2 afterwards
  };
  CaptureControl control;
  control.advanceGeneration(); // generation 2
  const Step steps[] = {
      {1, 3, 0}, // an older generation fails: nothing shows for 2
      {2, 0, 0}, // code 0 marks nothing
      {2, 2, 2}, // the first failure of 2 wins...
      {2, 5, 2}, // ...a later one does not replace it
      {1, 4, 2}, // an older generation never overwrites a newer one
  };
  for (const Step& s : steps)
  {
    control.publishFailure(s.generation, s.code);
    EXPECT_EQ(control.failureOf(2), s.failureOfTwo) << s.generation << "/" << s.code;
  }
  control.advanceGeneration();
  EXPECT_FALSE(control.hasFailed(3));
  control.publishFailure(3, 1);
  EXPECT_EQ(control.failureOf(3), 1u);
  EXPECT_FALSE(control.isWanted(3));
}
