#pragma once

#include "analysis/filter_band.h"
#include "analysis/k_weighted_meters.h"
#include "analysis/learn_audio.h"
#include "analysis/learn_rules.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Where an analysis pass stands.
enum AnalyzerStage
{
  kStageIdle = 0,
  kStageSpectrum = 3,
  kStageBands = 4,
  kStageDone = 5,
};

// Measures one captured track offline on the caller's thread: the gain that normalises it to
// -24 LUFS, the loudness of six bands of the normalised track behind a high-pass set from its
// spectrum, the reference band, and per-band correction gains. One analyzer serves one pass.
class LearnAnalyzer
{
public:
  static constexpr int kNumBands = learn_rules::kNumBands;
  static constexpr int kMaxChannelPointers = 12;
  // Every pass reads the track in blocks of this many frames.
  static constexpr int kBlockFrames = 4096;
  static constexpr double kHighPassQ = 0.7;
  using Audio = std::vector<std::vector<double>>;

  LearnAnalyzer();
  ~LearnAnalyzer();
  LearnAnalyzer(const LearnAnalyzer&) = delete;
  LearnAnalyzer& operator=(const LearnAnalyzer&) = delete;

  void setChannelCount(int channels);
  void setSampleRate(int sampleRate);
  void reset();

  // Analyses the track. The pass stops early when *generationCounter moves away from
  // expectedGeneration or the time-out runs out. True when it finished with a reference band;
  // mOfflineFailure tells why otherwise.
  bool runOfflineLearn(const LearnAudio& audio, const std::atomic<std::uint64_t>* generationCounter,
                       std::uint64_t expectedGeneration);
  // As above, over planar channels, which are taken over only once they are accepted.
  bool runOfflineLearn(Audio&& audio, const std::atomic<std::uint64_t>* generationCounter,
                       std::uint64_t expectedGeneration);

  // Band getters answer -100 (loudness) or 0 (gain) for an index outside 0..5.
  double getFlatBandLoudness(int band);
  double getBandTarget(int band) const;
  int getReferenceBandIndex();
  double getBandGain(int band);
  // The high-pass corner in Hz, or -1 when the spectral pass switched it off.
  double getHighPassFrequency();
  void setGainLimit(double limitDB) { mGainLimitDB = limitDB; }
  // The pass gives up once this many seconds have passed since it started (30 by default).
  void setTimeout(bool enabled, int seconds);
  int timeoutSeconds() const { return mTimeoutSeconds; }

  AnalyzerStage getLearnStage() const { return static_cast<AnalyzerStage>(mLearnState.load()); }
  double getDominantFrequency() const { return mDominantFrequency; }

  // Read by the caller after a pass: the normalisation in dB, and the failure code
  // (0 none, 4 analysis time-out, 5 no valid reference or rejected input).
  std::atomic<double> mInputNormalizationDB{0.0};
  int mOfflineFailure = 0;

private:
  using BandLoudness = std::array<double, kNumBands>;

  // Resets the analyzer and tells whether it can analyse the track.
  bool accepts(const LearnAudio& audio);
  // Follows the caller's generation for the pass; false when it has already moved on.
  bool watchGeneration(const std::atomic<std::uint64_t>* counter, std::uint64_t expected);
  bool analyse(const LearnAudio& audio);
  void learnWorker();
  bool measureFlatBands(BandLoudness& flat);
  // Leaves the high-pass and the first band's filter as the first band's pass would.
  bool replayEndOfFirstBandPass();
  // Every band in one sweep, as their passes one after another would measure them.
  bool measureBandsTogether(BandLoudness& flat);
  // A copy of the high-pass, from rest.
  void configureRestingHighPass(FilterBand& highPass) const;
  bool correctBands(const BandLoudness& flat);
  // A new capture generation or the time-out ends a pass at its next check.
  bool isCancelled() const;
  bool isStale() const;
  bool hasTimedOut() const;
  bool measureWholeTrack();
  void assignDataToPtr(Audio* audio);
  // Reads frames start .. start+count-1 of every channel into the block, normalised or not.
  void readBlock(std::size_t start, int count, bool normalised);
  // Puts the chain into its EQ configuration; the caller holds mMutex.
  void configureBands();
  // Sets each band's gain to its correction so far.
  void setCorrectionGains();
  // The band's reading through the correction chain over the whole track.
  double measureBandStreaming(int band);
  // The same reading, taken while every correction gain is still 0.
  double measureBandAtZeroGains(int band);
  // Runs the chain that measures the band's correction over frames start .. end-1, into the
  // meter where there is one; false when the pass was cancelled.
  bool runCorrectionChain(int band, std::size_t start, std::size_t end, IntegratedLoudness* meter);
  void analyzeSpectrum();
  void setLearnState(AnalyzerStage stage) { mLearnState.exchange(stage); }

  const std::atomic<std::uint64_t>* mGenerationCounter = nullptr;
  std::uint64_t mExpectedGeneration = 0;
  double mOfflineGain = 1.0;
  bool mTimeoutEnabled = true;
  int mTimeoutSeconds = 30;
  std::chrono::steady_clock::time_point mStartTime{};
  std::mutex mMutex;
  int mSampleRate = 44100;
  int mChannels = 2;
  std::array<double, kNumBands> mBandGainDB{};
  BandLoudness mFlatBandLUFS{-100, -100, -100, -100, -100, -100};
  int mReferenceBandIndex = -1;
  double mDominantFrequency = 0.0;
  double mReferenceBandLUFS = -100.0;
  double mGainLimitDB = 12.0;
  std::array<double*, kMaxChannelPointers> mChannelPointers{}; // the block of each channel
  Audio mAudioLearned;                // planar channels taken over for a pass
  const LearnAudio* mTrack = nullptr; // the track during a pass
  Audio mBlock;
  Audio mBandBlock;                             // one band's copy of the block
  Audio mWeightedBlock;                         // the block K-weighted
  std::vector<std::size_t> mSpectrumCandidates; // frames that may be the loudest, normalised
  std::size_t mFirstNonFiniteFrame = 0;         // the track's length when every sample is finite
  std::vector<IntegratedLoudness> mFlatMeters;  // each band's, as the flat sweep left them
  std::array<IntegratedLoudness::Mark, kNumBands> mFlatMarks{}; // where their first second ended
  std::array<FilterBand, kNumBands> mBands;
  FilterBand mHighPass;
  std::atomic<int> mLearnState{kStageIdle};
};
