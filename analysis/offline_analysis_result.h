#pragma once

#include "analysis/feature_tracker.h"
#include "analysis/learn_result.h"

#include <cstdint>

// The result of one analysed capture.
struct OfflineAnalysisResult
{
  uint64_t generation = 0;
  double momentaryLUFS = -100.0; // highest finite momentary reading of at least -50 LUFS
  double inputNormalizationDB = 0.0;
  int32_t referenceBandIndex = -1;
  double bandLUFS[6] = {};
  SourceFeatures features;
};

// The learn result an analysis gives before any preferred source is chosen: the detected
// source with its boost, and -100 LUFS for a reference band index outside 0..5. The capture
// worker and the engine both judge an analysis by IsLearnResultValid of this, so the worker
// fails a capture exactly when the engine would refuse its result.
LearnResult LearnResultFrom(const OfflineAnalysisResult& analysis);
