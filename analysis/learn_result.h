#pragma once

#include "analysis/feature_tracker.h"

#include <cstdint>

// What a learn leaves behind for the gain formula, the group and the saved state. The field
// names are also the keys under which the state chunk stores them.
struct LearnResult
{
  double momentaryLUFS = -100.0;
  double inputNormalizationDB = 0.0;
  double referenceBandLUFS = -100.0;
  int32_t referenceBandIndex = -1;
  double sourceBoostDB = 0.0;
  int32_t source = 0;
  int32_t detectedSource = 0;
};

// True when a stored or computed result can be trusted: every value finite and in range, the
// boost consistent with the source.
bool IsLearnResultValid(const LearnResult& result);

// Level lift in dB that a source class gets in the mix; 0 for classes without one.
double SourceBoostForClass(int source);

// Inputs of the learned-gain formula. bandTargetLUFS is the band's target loudness for a
// track normalised to -24 LUFS.
struct LearnedGainInputs
{
  int referenceBandIndex = -1;
  double bandTargetLUFS = -100.0;
  double outputTargetLUFS = -30.0;
  double inputNormalizationDB = 0.0;
  double referenceBandLUFS = -100.0;
  double sourceBoostDB = 0.0;
  double gainLimitDB = 60.0;
};

// Moves the reference band's level as captured onto its target (shifted from the -24 LUFS
// normalisation to the output target), adds the source boost, and clamps to the limit.
double LearnedGainDB(const LearnedGainInputs& in);

// The formula's inputs for a learn result whose reference band has the given target.
LearnedGainInputs LearnedGainInputsFor(const LearnResult& result, double bandTargetLUFS,
                                       double outputTargetLUFS, double gainLimitDB);

// Source classification from the features of a whole track: 0 none, 1 kick, 2 snare,
// 3 bass, 4 lead vocal.
bool DetectKick(const SourceFeatures& f);
bool DetectSnare(const SourceFeatures& f);
int ClassifySource(const SourceFeatures& f);
