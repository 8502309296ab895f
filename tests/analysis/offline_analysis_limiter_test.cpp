#include "analysis/offline_analysis_limiter.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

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

// A waiter re-tests at least every 25 ms. Its generation moves on just after it began to
// wait, so it gives up at its first re-test, about 25 ms later. A thread that waits long for
// the processor only makes an attempt slower, so one attempt within 45 ms of a few dozen is
// enough; a waiter that re-tests less often never gives up that soon.
TEST(OfflineAnalysisLimiter, WaiterReTestsEvery25Milliseconds)
{
  CaptureControl a, b;
  OfflineAnalysisSlot first(a, 1), second(b, 1);
  std::chrono::steady_clock::duration fastest = std::chrono::hours(1);
  for (int attempt = 0; attempt < 50 && fastest >= 45ms; ++attempt)
  {
    CaptureControl waiter;
    std::atomic<bool> waiting{false};
    std::thread third(
        [&]
        {
          waiting = true;
          const OfflineAnalysisSlot slot(waiter, 1);
        });
    while (!waiting)
      std::this_thread::yield();
    std::this_thread::sleep_for(2ms);
    const auto start = std::chrono::steady_clock::now();
    waiter.advanceGeneration();
    third.join();
    fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(fastest, 45ms);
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
