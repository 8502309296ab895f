/*
 * Checks the learn result helpers against fixed tables: the per-source boost lookup, the validity
 * test on a stored result, the learned gain formula and the rule-based source classifier. Each
 * table-driven test starts from a known baseline and changes one thing per case. It streams the
 * case name into the failure message, so a broken bound points at its rule. The classifier cases
 * sit on inclusive bounds and one small step past them, so a change to a threshold, or to the
 * order in which rules are tried, shows up here.
 */
#include "analysis/learn_result.h"
#include "plugin/stavemark_types.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
// NaN and infinity check that non-finite values fail validity and classification, as out-of-range
// finite values do.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Baseline that IsLearnResultValid accepts. Every Validity case mutates a fresh copy of it, so one
// case never leaks into the next.
LearnResult ValidResult()
{
  return {-12.0, 6.0, -20.0, 0, 0.0, kSourceGuitar, kSourceOther};
}
} // namespace

TEST(LearnResult, SourceBoostTable)
{
  // One expected boost per source class, indexed by class number.
  const double expected[] = {0, 3, 3, 3, 3, -3, 0, -3, -3, 3, 0, 0};
  for (int s = 0; s < kNumSources; ++s)
    EXPECT_DOUBLE_EQ(SourceBoostForClass(s), expected[s]) << s;
  // Class numbers -1 and 12 lie just outside the twelve-entry table and must still read 0.
  EXPECT_DOUBLE_EQ(SourceBoostForClass(-1), 0.0);
  EXPECT_DOUBLE_EQ(SourceBoostForClass(12), 0.0);
}

TEST(LearnResult, Validity)
{
  // change mutates the copy in place. valid is the verdict IsLearnResultValid must give after that
  // change.
  struct Case
  {
    const char* what;
    void (*change)(LearnResult&);
    bool valid;
  };
  // Most rows change one field; the source rows change two. The pairs show the boost is checked
  // against the source: guitar with -3 fails, kick passes only with 3, and synth passes with both
  // 0 and -3.
  const Case cases[] = {
      {"as built", [](LearnResult&) {}, true},
      {"momentary -100", [](LearnResult& r) { r.momentaryLUFS = -100; }, true},
      {"momentary 30.5", [](LearnResult& r) { r.momentaryLUFS = 30.5; }, false},
      {"momentary NaN", [](LearnResult& r) { r.momentaryLUFS = kNaN; }, false},
      {"normalisation 120", [](LearnResult& r) { r.inputNormalizationDB = -120; }, true},
      {"normalisation 120.5", [](LearnResult& r) { r.inputNormalizationDB = 120.5; }, false},
      {"normalisation inf", [](LearnResult& r) { r.inputNormalizationDB = kInf; }, false},
      {"band -1", [](LearnResult& r) { r.referenceBandIndex = -1; }, false},
      {"band 5", [](LearnResult& r) { r.referenceBandIndex = 5; }, true},
      {"band 6", [](LearnResult& r) { r.referenceBandIndex = 6; }, false},
      {"band loudness -100", [](LearnResult& r) { r.referenceBandLUFS = -100; }, false},
      {"band loudness 30", [](LearnResult& r) { r.referenceBandLUFS = 30; }, true},
      {"band loudness NaN", [](LearnResult& r) { r.referenceBandLUFS = kNaN; }, false},
      {"guitar boosted -3", [](LearnResult& r) { r.sourceBoostDB = -3; }, false},
      {"synth with 0", [](LearnResult& r) { r.source = kSourceSynth; }, true},
      {"synth with -3",
       [](LearnResult& r)
       {
         r.source = kSourceSynth;
         r.sourceBoostDB = -3;
       },
       true},
      {"drums with 0", [](LearnResult& r) { r.source = kSourceDrums; }, true},
      {"kick with 0", [](LearnResult& r) { r.source = kSourceKick; }, false},
      {"kick with 3",
       [](LearnResult& r)
       {
         r.source = kSourceKick;
         r.sourceBoostDB = 3;
       },
       true},
      {"source 12", [](LearnResult& r) { r.source = 12; }, false},
      {"boost NaN", [](LearnResult& r) { r.sourceBoostDB = kNaN; }, false},
      {"detected 4", [](LearnResult& r) { r.detectedSource = 4; }, true},
      {"detected 5", [](LearnResult& r) { r.detectedSource = 5; }, false},
      {"detected -1", [](LearnResult& r) { r.detectedSource = -1; }, false},
  };
  for (const Case& c : cases)
  {
    LearnResult r = ValidResult();
    c.change(r);
    EXPECT_EQ(IsLearnResultValid(r), c.valid) << c.what;
  }
}

TEST(LearnResult, GainFormula)
{
  struct Case
  {
    const char* what;
    LearnedGainInputs in;
    double gainDB;
  };
  // Inputs are positional. The kick rows differ from the guitar rows only in the sixth field, 3
  // instead of 0, and the expected gain rises by the same 3 dB, from -7 to -4. A last field of 2
  // caps both at -2, and a last field of 0 forces 0. A first field of -1 gives 0 whatever else is
  // set.
  const Case cases[] = {
      {"guitar", {0, -27, -30, 6, -20, 0, 60}, -7},
      {"kick", {0, -27, -30, 6, -20, 3, 60}, -4},
      {"guitar, limit 2", {0, -27, -30, 6, -20, 0, 2}, -2},
      {"kick, limit 2", {0, -27, -30, 6, -20, 3, 2}, -2},
      {"no band", {-1, -27, -30, 6, -20, 3, 60}, 0},
      {"limit 0", {2, -33, -30, 6, -50, 3, 0}, 0},
      {"clamped up", {5, -36, -30, 60, -90, 3, 60}, 60},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(LearnedGainDB(c.in), c.gainDB) << c.what;
}

namespace
{
// A record that no rule claims; each case below moves it into or just out of one rule.
SourceFeatures Neutral()
{
  SourceFeatures f;
  f.onsetCount = 40;
  f.tailEventCount = 0;
  f.meanEventDurationMs = 100;
  f.meanCrest = 1.5;
  f.meanSpectralFlux = 0.12;
  f.activeFraction = 0.8;
  f.onsetLowFraction = 0.3;
  f.onsetHighFraction = 0.05;
  f.lowTailRetention = 0.5;
  return f;
}

// Fields in the order onsets, tail events, mean duration in ms, crest, flux, active fraction, low
// and high onset shares, then low-tail retention. Retention defaults to 0.5 as in Neutral, so most
// cases leave it out.
SourceFeatures Make(int n, int t, double d, double c, double x, double a, double lo, double hi,
                    double r = 0.5)
{
  SourceFeatures f;
  f.onsetCount = n;
  f.tailEventCount = t;
  f.meanEventDurationMs = d;
  f.meanCrest = c;
  f.meanSpectralFlux = x;
  f.activeFraction = a;
  f.onsetLowFraction = lo;
  f.onsetHighFraction = hi;
  f.lowTailRetention = r;
  return f;
}
} // namespace

TEST(LearnResult, ClassifierRules)
{
  struct Case
  {
    const char* rule;
    SourceFeatures f;
    int source;
  };
  // A row that misses one rule can land on a later one: "K1 tails short" and "K3 duration above"
  // become snare, and "V2 after bass test" becomes voice. The last group shows onset gates: voice
  // passes with 6 or 7 onsets but not 5. Kick, snare and bass rows that pass with 8 or 10 onsets
  // fail with 7. A NaN duration or active fraction turns a matching row into Other.
  const Case cases[] = {
      {"neutral", Neutral(), kSourceOther},
      // Kick patterns at their inclusive bounds, and one step outside.
      {"K1 low ends", Make(30, 24, 40, 2.4, 0.18, 0.3, 0.35, 0.15), kSourceKick},
      {"K1 high ends", Make(30, 24, 65, 2.75, 0.5, 0.0, 0.4, 0.2), kSourceKick},
      {"K1 tails short", Make(30, 23, 50, 2.5, 0.2, 0.2, 0.37, 0.17), kSourceSnare},
      {"K2", Make(20, 18, 55, 2.4, 0.168, 0.38, 0.38, 0.14), kSourceKick},
      {"K2 flux below", Make(20, 18, 55, 2.4, 0.167, 0.38, 0.38, 0.14), kSourceOther},
      {"K2 low share 0.41", Make(20, 18, 55, 2.4, 0.168, 0.38, 0.41, 0.14), kSourceKick},
      {"K2 low share above", Make(20, 18, 55, 2.4, 0.168, 0.38, 0.415, 0.14), kSourceOther},
      {"K2 low share below", Make(20, 18, 55, 2.4, 0.168, 0.38, 0.379, 0.14), kSourceOther},
      {"K3", Make(24, 22, 85, 2.7, 0.15, 0.38, 0.36, 0.19), kSourceKick},
      {"K3 duration above", Make(24, 22, 85.1, 2.7, 0.15, 0.38, 0.36, 0.19), kSourceSnare},
      {"K3 NaN active", Make(24, 22, 80, 2.5, 0.15, kNaN, 0.34, 0.17), kSourceOther},
      // Kick rule A and its pre-check.
      {"A", Make(10, 7, 100, 1.9, 0.1, 0.9, 0.45, 0.12), kSourceKick},
      {"A tails short", Make(10, 6, 100, 1.9, 0.1, 0.9, 0.45, 0.12), kSourceOther},
      {"A duration 110", Make(10, 7, 110, 1.9, 0.1, 0.9, 0.45, 0.12), kSourceOther},
      {"A crest 1.85", Make(10, 7, 100, 1.85, 0.1, 0.9, 0.45, 0.12), kSourceOther},
      {"A flux 0.095", Make(10, 7, 100, 1.9, 0.095, 0.9, 0.45, 0.12), kSourceOther},
      // Kick rule B: both gates, and the bright tail condition.
      {"B first gate", Make(20, 16, 65, 2.15, 0.13, 0.9, 0.39, 0.11), kSourceKick},
      {"B first gate short", Make(20, 15, 65, 2.15, 0.13, 0.9, 0.39, 0.11), kSourceOther},
      {"B second gate", Make(12, 12, 80, 2.6, 0.2, 0.55, 0.42, 0.14), kSourceKick},
      {"B second gate active", Make(12, 12, 80, 2.6, 0.2, 0.56, 0.42, 0.14), kSourceOther},
      {"B bright tail", Make(25, 23, 70, 2.2, 0.18, 0.5, 0.4, 0.16), kSourceKick},
      {"B bright tail active", Make(25, 23, 70, 2.2, 0.18, 0.51, 0.4, 0.16), kSourceOther},
      // Snare rules.
      {"S1", Make(8, 0, 100, 2.65, 0.1, 0.7, 0.44, 0.1), kSourceSnare},
      {"S1 crest below", Make(8, 0, 100, 2.64, 0.1, 0.7, 0.44, 0.1), kSourceOther},
      {"S1 active above", Make(8, 0, 100, 2.65, 0.1, 0.71, 0.44, 0.1), kSourceOther},
      {"S1 duration 120", Make(8, 0, 120, 2.65, 0.1, 0.7, 0.44, 0.1), kSourceOther},
      {"S2", Make(8, 0, 100, 1.5, 0.1, 0.5, 0.15, 0.2), kSourceSnare},
      {"S2 high 0.34", Make(8, 0, 100, 1.5, 0.1, 0.5, 0.3, 0.34), kSourceOther},
      {"S3", Make(8, 0, 100, 2.3, 0.1, 0.5, 0.39, 0.15), kSourceSnare},
      {"S3 low 0.4", Make(8, 0, 100, 2.3, 0.1, 0.5, 0.4, 0.15), kSourceOther},
      {"S4", Make(20, 0, 72, 2.3, 0.14, 0.65, 0.33, 0.1), kSourceSnare},
      {"S4 low-tail cue", Make(20, 8, 65, 2.3, 0.1, 0.15, 0.43, 0.149, 0.12), kSourceSnare},
      {"S4 cue retention", Make(20, 8, 65, 2.3, 0.1, 0.15, 0.43, 0.149, 0.13), kSourceOther},
      // Bass.
      {"bass", Make(8, 3, 60, 1.5, 0.1, 0.9, 0.5, 0.1), kSourceBass},
      {"bass tails half", Make(8, 4, 60, 1.5, 0.1, 0.9, 0.5, 0.1), kSourceOther},
      {"bass steady", Make(16, 8, 90, 1.5, 0.17, 0.9, 0.6, 0.06), kSourceBass},
      {"bass steady active", Make(16, 8, 90, 1.5, 0.17, 0.89, 0.6, 0.06), kSourceOther},
      {"bass one tail", Make(8, 1, 60, 1.5, 0.1, 0.9, 0.5, 0.1), kSourceOther},
      // Voice.
      {"V1", Make(6, 0, 150, 1.5, 0.14, 0.5, 0.38, 0.1), kSourceLeadVocal},
      {"V1 flux above", Make(6, 0, 150, 1.5, 0.141, 0.5, 0.38, 0.1), kSourceOther},
      {"V2", Make(8, 6, 750, 1.5, 0.1, 0.85, 0.5, 0.1), kSourceLeadVocal},
      {"V2 duration above", Make(8, 6, 750.5, 1.5, 0.1, 0.85, 0.5, 0.1), kSourceOther},
      {"V2 after bass test", Make(8, 8, 500, 1.5, 0.1, 0.9, 0.55, 0.05), kSourceLeadVocal},
      // Too few onsets, and a NaN duration.
      {"five onsets", Make(5, 0, 150, 1.5, 0.14, 0.5, 0.38, 0.1), kSourceOther},
      {"seven onsets never kick", Make(7, 7, 100, 1.9, 0.1, 0.9, 0.45, 0.12), kSourceOther},
      {"seven onsets never snare", Make(7, 0, 100, 2.65, 0.1, 0.7, 0.44, 0.1), kSourceOther},
      {"seven onsets never bass", Make(7, 3, 60, 1.5, 0.1, 0.9, 0.5, 0.1), kSourceOther},
      {"seven onsets voice", Make(7, 0, 150, 1.5, 0.14, 0.5, 0.38, 0.1), kSourceLeadVocal},
      {"NaN duration voice", Make(6, 0, kNaN, 1.5, 0.14, 0.5, 0.38, 0.1), kSourceOther},
      {"NaN duration kick", Make(10, 7, kNaN, 1.9, 0.1, 0.9, 0.45, 0.12), kSourceOther},
      {"NaN duration snare", Make(8, 0, kNaN, 2.65, 0.1, 0.7, 0.44, 0.1), kSourceOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifySource(c.f), c.source) << c.rule;
}
