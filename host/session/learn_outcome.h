#pragma once

#include <nlohmann/json.hpp>

// How an instance's learn ended, as its status record tells it.
enum class LearnOutcome
{
  kUnderWay,        // capturing, analysing or learned
  kNoReferenceBand, // its sound lies above the analysed bands: the track cannot be learned
  kUnmeasurable,    // the analysis found nothing in it that it can measure: the input is at fault
  kFailed,          // the learn failed for a reason of the run's own (memory, time, the capture)
};

LearnOutcome LearnOutcomeOf(const nlohmann::json& status);
