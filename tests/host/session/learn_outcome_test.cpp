#include "host/session/learn_outcome.h"

#include "analysis/capture_progress.h"

#include <gtest/gtest.h>

// Only a learn that ended for want of a reference band is a track that cannot be learned, and
// only one whose analysis found nothing it can measure blames the input; any other failure is
// the run's own.
TEST(LearnOutcome, EachEndingOfALearnIsToldApart)
{
  const auto failed = [](std::uint32_t code, bool noReferenceBand) {
    return nlohmann::json{{"learnState", "learn failed"},
                          {"captureFailure", code},
                          {"captureNoReferenceBand", noReferenceBand}};
  };
  const std::pair<nlohmann::json, LearnOutcome> cases[] = {
    {{{"learnState", "ready"}, {"captureFailure", 0}}, LearnOutcome::kUnderWay},
    {{{"learnState", "analyzing"}, {"captureFailure", 0}}, LearnOutcome::kUnderWay},
    {failed(kFailureNoReference, true), LearnOutcome::kNoReferenceBand},
    {failed(kFailureNoReference, false), LearnOutcome::kUnmeasurable},
    {failed(kFailureUnsupportedFormat, false), LearnOutcome::kFailed},
    {failed(kFailureQueueOverflow, false), LearnOutcome::kFailed},
    {failed(kFailureOutOfMemory, false), LearnOutcome::kFailed},
    {failed(kFailureAnalysisTimeout, false), LearnOutcome::kFailed},
  };
  for (const auto& [status, outcome] : cases)
    EXPECT_EQ(LearnOutcomeOf(status), outcome) << status.dump();
}
