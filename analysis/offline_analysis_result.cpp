/*
 * Copies an analysis' readings into a learn result and sets its source and boost from the class
 * detected in its features.
 */
#include "analysis/offline_analysis_result.h"

LearnResult LearnResultFrom(const OfflineAnalysisResult& analysis)
{
  const int32_t band = analysis.referenceBandIndex;
  LearnResult result;
  result.momentaryLUFS = analysis.momentaryLUFS;
  result.inputNormalizationDB = analysis.inputNormalizationDB;
  result.referenceBandIndex = band;
  // The default index of -1 falls to -100 here.
  result.referenceBandLUFS = band >= 0 && band <= 5 ? analysis.bandLUFS[band] : -100.0;
  result.detectedSource = ClassifySource(analysis.features);
  result.source = result.detectedSource;
  result.sourceBoostDB = SourceBoostForClass(result.source);
  return result;
}
