/*
 * Classifies a whole track's source from its onset and spectral features, and checks a learn
 * result and turns it into a gain. DetectKick and DetectSnare test hand-set feature ranges.
 * ClassifySource tries kick, snare, bass and voice in that order, and the first match decides.
 * SourceBoostForClass gives the per-class dB lift that IsLearnResultValid requires a result's
 * boost to match. LearnedGainInputsFor copies a result's fields into the inputs that LearnedGainDB
 * turns into a clamped gain.
 */
#include "analysis/learn_result.h"

#include "analysis/source_classes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
bool InRange(double value, double low, double high)
{
  return value >= low && value <= high; // false for NaN
}

// num × tails ≥ den × onsets, in 64 bits.
bool TailsAtLeast(const SourceFeatures& f, int64_t num, int64_t den)
{
  // Cross-multiplies instead of dividing, so zero onsets need no special case; with num 5, den 4
  // and 40 onsets, at least 32 tails are needed.
  return num * f.tailEventCount >= den * f.onsetCount;
}

// One closed pattern of a typical kick; every range includes its ends.
struct KickPattern
{
  int minOnsets;
  double durationMin, durationMax;
  double crestMin, crestMax;
  double fluxMin;
  double activeMax;
  double lowMin, lowMax;
  double highMin, highMax;
  // The tail rate required is den/num: tails × num must reach onsets × den.
  int64_t tailNum, tailDen;
};

// Rows fill the fields in declaration order; the first asks for at least 30 onsets, events of 40
// to 65 ms and tails on at least four fifths of onsets.
constexpr std::array<KickPattern, 3> kKickPatterns = {{
  {30, 40, 65, 2.4, 2.75, 0.18, 0.3, 0.35, 0.4, 0.15, 0.2, 5, 4},
  {20, 55, 65, 2.4, 2.55, 0.168, 0.38, 0.38, 0.41, 0.14, 0.17, 10, 9},
  {24, 70, 85, 2.45, 2.7, 0.15, 0.38, 0.32, 0.36, 0.15, 0.19, 10, 9},
}};

bool MatchesKickPattern(const SourceFeatures& f, const KickPattern& p)
{
  return f.onsetCount >= p.minOnsets && InRange(f.meanEventDurationMs, p.durationMin, p.durationMax) &&
         InRange(f.meanCrest, p.crestMin, p.crestMax) && f.meanSpectralFlux >= p.fluxMin &&
         f.activeFraction <= p.activeMax && InRange(f.onsetLowFraction, p.lowMin, p.lowMax) &&
         InRange(f.onsetHighFraction, p.highMin, p.highMax) && TailsAtLeast(f, p.tailNum, p.tailDen);
}

// A voice shows either bright sustained events or long low phrases that are active most of the
// time, with tails on at least three quarters of onsets; a non-finite duration, flux or band
// fraction rules it out first.
bool IsVoice(const SourceFeatures& f)
{
  const double d = f.meanEventDurationMs, x = f.meanSpectralFlux, a = f.activeFraction;
  const double lo = f.onsetLowFraction, hi = f.onsetHighFraction;
  if (!std::isfinite(d) || !std::isfinite(x) || !std::isfinite(lo) || !std::isfinite(hi))
    return false;
  const bool sustainedBright = d >= 150 && x <= 0.14 && lo <= 0.38 && hi >= 0.1;
  const bool longPhrases = std::isfinite(a) && InRange(d, 400, 750) && x <= 0.1 && a >= 0.85 &&
                           lo >= 0.5 && hi <= 0.1 && TailsAtLeast(f, 4, 3);
  return sustainedBright || longPhrases;
}

// Requires low-heavy onsets (low fraction at least 0.5, high at most 0.1), events of at least 60
// ms and two tails; then either fewer than half the onsets have a tail, or a steadier low pattern
// has tails on at most 55% of them, e.g. 11 of 20.
bool IsBass(const SourceFeatures& f)
{
  const int n = f.onsetCount;
  const double d = f.meanEventDurationMs, x = f.meanSpectralFlux, a = f.activeFraction;
  const double lo = f.onsetLowFraction, hi = f.onsetHighFraction;
  if (!(std::isfinite(d) && d > 0 && std::isfinite(lo) && lo >= 0.5 && std::isfinite(hi) &&
        hi <= 0.1 && d >= 60 && f.tailEventCount >= 2))
    return false;
  // Widened so the doubling cannot overflow int.
  const bool fewTails = 2 * int64_t{f.tailEventCount} < n;
  const bool longSteadyLow = n >= 16 && d >= 90 && 20 * int64_t{f.tailEventCount} <= 11 * int64_t{n} &&
                             std::isfinite(x) && x >= 0.17 && std::isfinite(a) && hi <= 0.06 &&
                             lo >= 0.6 && a >= 0.9;
  return fewTails || longSteadyLow;
}
} // namespace

// Kick, snare, bass, lead vocal and drums get +3 dB; backing vocals, synth and keyboards get -3
// dB; any other value, including one out of range, gets 0.
double SourceBoostForClass(int source)
{
  switch (source)
  {
    case kSourceKick:
    case kSourceSnare:
    case kSourceBass:
    case kSourceLeadVocal:
    case kSourceDrums:
      return 3.0;
    case kSourceBackingVocals:
    case kSourceSynth:
    case kSourceKeyboards:
      return -3.0;
    default:
      return 0.0;
  }
}

bool IsLearnResultValid(const LearnResult& r)
{
  if (!std::isfinite(r.momentaryLUFS) || !InRange(r.momentaryLUFS, -100.0, 30.0))
    return false;
  if (!std::isfinite(r.inputNormalizationDB) || std::abs(r.inputNormalizationDB) > 120.0)
    return false;
  // A default-constructed result fails here, since its referenceBandIndex is -1.
  if (r.referenceBandIndex < 0 || r.referenceBandIndex > 5)
    return false;
  // Must lie strictly above -100, the unmeasured default, while momentaryLUFS may equal -100.
  if (!std::isfinite(r.referenceBandLUFS) || r.referenceBandLUFS <= -100.0 || r.referenceBandLUFS > 30.0)
    return false;
  if (!std::isfinite(r.sourceBoostDB))
    return false;
  // Exact equality works because the table returns only 3, -3 and 0, which are stored exactly; a
  // snare result must carry exactly 3.
  const bool tableBoost = r.source >= 0 && r.source < kNumSources &&
                          r.sourceBoostDB == SourceBoostForClass(r.source);
  // Results saved before synth, keys and drums had a boost carry 0 for them.
  const bool unboostedClass = (r.source == kSourceSynth || r.source == kSourceKeyboards ||
                               r.source == kSourceDrums) && r.sourceBoostDB == 0.0;
  if (!tableBoost && !unboostedClass)
    return false;
  return r.detectedSource >= 0 && r.detectedSource <= kSourceLeadVocal;
}

double LearnedGainDB(const LearnedGainInputs& in)
{
  const int b = in.referenceBandIndex;
  if (b < 0)
    return 0.0;
  // Any index above 5 gets a -100 target. For band 0 (target -27) and output target -30:
  // bandTarget = -27 - 30 + 24 = -33.
  const double bandTarget = b <= 5 ? in.bandTargetLUFS + in.outputTargetLUFS + 24.0 : -100.0;
  // Continuing the example with normalisation +6 dB, reference band at -20 LUFS and a 3 dB boost:
  // -33 + 26 + 3 = -4 dB, inside the default ±60 limit.
  const double gain = bandTarget + (in.inputNormalizationDB - in.referenceBandLUFS) + in.sourceBoostDB;
  return std::clamp(gain, -in.gainLimitDB, in.gainLimitDB);
}

LearnedGainInputs LearnedGainInputsFor(const LearnResult& result, double bandTargetLUFS,
                                       double outputTargetLUFS, double gainLimitDB)
{
  LearnedGainInputs in;
  in.referenceBandIndex = result.referenceBandIndex;
  in.bandTargetLUFS = bandTargetLUFS;
  in.outputTargetLUFS = outputTargetLUFS;
  in.inputNormalizationDB = result.inputNormalizationDB;
  in.referenceBandLUFS = result.referenceBandLUFS;
  in.sourceBoostDB = result.sourceBoostDB;
  in.gainLimitDB = gainLimitDB;
  return in;
}

// Tries the three closed patterns first, which need a finite active fraction. Failing those, the
// track must pass a broad gate for low, short, punchy hits. It then needs either a deep low hit
// with tails on 70% of onsets, or a narrow shape test combined with a tail-rate gate.
bool DetectKick(const SourceFeatures& f)
{
  const int n = f.onsetCount;
  const double d = f.meanEventDurationMs, c = f.meanCrest, x = f.meanSpectralFlux;
  const double a = f.activeFraction, lo = f.onsetLowFraction, hi = f.onsetHighFraction;
  if (n < 8 || !std::isfinite(d) || d <= 0 || !std::isfinite(c) || !std::isfinite(x) ||
      !std::isfinite(lo) || !std::isfinite(hi))
    return false;
  if (std::isfinite(a) &&
      std::any_of(kKickPatterns.begin(), kKickPatterns.end(),
                  [&](const KickPattern& p) { return MatchesKickPattern(f, p); }))
    return true;
  if (lo < 0.35 || hi > 0.18 || d >= 110 || c <= 1.85 || x <= 0.095)
    return false;

  const bool deepLowHit = lo >= 0.45 && hi <= 0.12 && TailsAtLeast(f, 10, 7);
  if (deepLowHit)
    return true;

  // 5/4 means tails on at least 80% of onsets; 20/19 means 95%.
  const bool gate = (n >= 20 && TailsAtLeast(f, 5, 4)) ||
                    (n >= 12 && hi <= 0.14 && std::isfinite(a) && a <= 0.55 && TailsAtLeast(f, 20, 19));
  bool tail = false;
  // With hi at most 0.14 the tail test passes outright. Between 0.14 and 0.16 it needs 25 onsets,
  // flux of at least 0.18, an active fraction of at most 0.5 and tails on 90% of onsets. Above
  // 0.16 it fails.
  if (hi <= 0.14)
    tail = true;
  else if (n >= 25 && hi <= 0.16 && x >= 0.18)
    tail = std::isfinite(a) && a <= 0.5 && TailsAtLeast(f, 10, 9);
  const bool shape = InRange(lo, 0.39, 0.42) && hi >= 0.11 && tail && d >= 65 && InRange(c, 2.15, 2.6) &&
                     x >= 0.13;
  return gate && shape;
}

// Past the gates (at least 8 onsets, events under 120 ms, high fraction under 0.34, a finite
// active fraction of at most 0.7), any one of four cues marks a snare.
bool DetectSnare(const SourceFeatures& f)
{
  const int n = f.onsetCount;
  const double d = f.meanEventDurationMs, c = f.meanCrest, x = f.meanSpectralFlux;
  const double a = f.activeFraction, lo = f.onsetLowFraction, hi = f.onsetHighFraction;
  const double r = f.lowTailRetention;
  if (n < 8 || !std::isfinite(d) || d <= 0 || d >= 120 || !std::isfinite(c) || !std::isfinite(lo) ||
      !std::isfinite(hi) || hi >= 0.34 || !std::isfinite(a) || a > 0.7)
    return false;
  // Lets busyShort accept a low fraction of 0.4 to 0.43, outside its usual window, when there are
  // at least 8 tails and a low-tail retention between 0 and 0.12.
  const bool lowTailCue = InRange(lo, 0.4, 0.43) && d <= 65 && f.tailEventCount >= 8 &&
                          std::isfinite(r) && InRange(r, 0.0, 0.12);
  const bool sharp = c >= 2.65 && lo < 0.45;
  const bool brightThin = hi >= 0.2 && InRange(lo, 0.15, 0.3);
  const bool crispBright = c >= 2.3 && lo < 0.4 && hi >= 0.15;
  const bool busyShort = n >= 20 && c >= 2.3 && d <= 72 && std::isfinite(x) && InRange(x, 0.1, 0.14) &&
                         InRange(a, 0.15, 0.65) && hi >= 0.1 && hi < 0.15 &&
                         ((lo >= 0.33 && lo < 0.4) || lowTailCue);
  return sharp || brightThin || crispBright || busyShort;
}

int ClassifySource(const SourceFeatures& f)
{
  if (DetectKick(f))
    return kSourceKick;
  if (DetectSnare(f))
    return kSourceSnare;
  // Kick and snare already need 8 onsets. Below 6 onsets the track is other; 6 or 7 onsets can
  // still give voice but not bass.
  if (f.onsetCount < 6)
    return kSourceOther;
  if (f.onsetCount >= 8 && IsBass(f))
    return kSourceBass;
  return IsVoice(f) ? kSourceLeadVocal : kSourceOther;
}
