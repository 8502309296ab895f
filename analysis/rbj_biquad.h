#pragma once

// Second-order filters with the Audio EQ Cookbook ("RBJ") coefficient designs, run in
// Direct Form I.
namespace RBJ
{
// What a design is computed from. Frequency and rate are whole numbers of Hz by design.
struct Design
{
  int sampleRate = 44100;
  int frequency = 1000;
  double q = 0.707;
  double gainDB = 0.0;
};

// Normalised by a0.
struct Coefficients
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// The last two inputs and outputs.
struct History
{
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};

class BiquadFilter
{
public:
  virtual ~BiquadFilter() = default;

  void setCoefficients(const Coefficients& coefficients) { mCoefficients = coefficients; }
  const Coefficients& coefficients() const { return mCoefficients; }

  // Filters in place; the history carries over from block to block.
  void process(double* samples, int frames);
  // Two filters over two channels in one loop, so their recursions overlap.
  static void processPair(BiquadFilter& first, double* firstSamples, BiquadFilter& second,
                          double* secondSamples, int frames);
  // Pairs of filters one after another (firsts[s] and seconds[s] are stage s), as processPair
  // stage after stage would run them, but sample by sample, so that the stages' recursions
  // overlap.
  static void processPairs(BiquadFilter* const* firsts, BiquadFilter* const* seconds, int stages,
                           double* firstSamples, double* secondSamples, int frames);

private:
  // A filter whose output equals its input: b0 = 1, b1 = a1, b2 = a2, with matching history.
  bool passesUnchanged() const;

  void passThrough(const double* samples, int frames);

  Coefficients mCoefficients;
  History mHistory;
};

class LowPass : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};

class HighPass : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};

// Constant skirt gain: the peak gain equals Q.
class BandPass : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};

class PeakingEQ : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};

// The shelves take Q (clamped to 0.1..10) in place of a shelf slope.
class LowShelf : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};

class HighShelf : public BiquadFilter
{
public:
  static Coefficients design(const Design& design);
};
} // namespace RBJ
