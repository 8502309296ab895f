/*
 * Copies a learn result field by field into and out of per-field atomics, with no lock. A Load
 * running during a Store may therefore mix fields from two results.
 */
#include "group/instance_state.h"

void PublishedLearnResult::Store(const LearnResult& result)
{
  momentaryLUFS = result.momentaryLUFS;
  inputNormalizationDB = result.inputNormalizationDB;
  referenceBandLUFS = result.referenceBandLUFS;
  referenceBandIndex = result.referenceBandIndex;
  sourceBoostDB = result.sourceBoostDB;
  source = result.source;
  detectedSource = result.detectedSource;
}

LearnResult PublishedLearnResult::Load() const
{
  LearnResult result;
  result.momentaryLUFS = momentaryLUFS;
  result.inputNormalizationDB = inputNormalizationDB;
  result.referenceBandLUFS = referenceBandLUFS;
  result.referenceBandIndex = referenceBandIndex;
  result.sourceBoostDB = sourceBoostDB;
  result.source = source;
  result.detectedSource = detectedSource;
  return result;
}

void PublishedLearnResult::Clear()
{
  // Clear goes through Store, so it writes every field the same way a real result does.
  Store(LearnResult{-100.0, 0.0, -100.0, -1, 0.0, 0, 0});
}
