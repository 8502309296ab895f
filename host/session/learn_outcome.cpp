/*
 * Maps a status record to a LearnOutcome: anything but a failed learn counts as under way, and
 * only a no-reference capture failure is split further by its band flag.
 */
#include "host/session/learn_outcome.h"

#include "analysis/capture_progress.h"

LearnOutcome LearnOutcomeOf(const nlohmann::json& status)
{
  if (status.value("learnState", "") != "learn failed")
    return LearnOutcome::kUnderWay;
  if (status.value("captureFailure", 0) != kFailureNoReference)
    return LearnOutcome::kFailed;
  return status.value("captureNoReferenceBand", false) ? LearnOutcome::kNoReferenceBand
                                                       : LearnOutcome::kUnmeasurable;
}
