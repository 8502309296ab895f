#pragma once

#include "analysis/capture_progress.h"
#include "analysis/learn_result.h"
#include "platform/nonblocking.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CaptureWorker;
class LearnAnalyzer;

// The learning core of one plug-in instance: feeds the blocks of a learn capture to its
// capture worker, takes the worker's finished analysis, turns it into a learn result and the
// learned output gain, and restores a result saved with the host's project.
//
// Threads: processLearnBlock (with collectOfflineResult) runs on the audio thread. Every other
// operation runs only while the caller holds the plug-in's learn section (its reset handshake),
// so no two of them, and no learn block, ever overlap; the engine holds no lock of its own.
// The status members below are atomics so that any thread may read them at any time.
class ProcessingEngine
{
public:
  // Capture stages reported through mCaptureStatus.
  enum CaptureStage : int32_t
  {
    kCaptureIdle = 0,    // nothing captured yet, or the capture failed
    kCaptureRunning = 1,
    kCaptureClosed = 4,  // closed by the transport stop, analysis pending
    kCaptureResult = 5,  // a result was taken (usable or not) or restored
  };

  ProcessingEngine();
  ~ProcessingEngine();
  ProcessingEngine(const ProcessingEngine&) = delete;
  ProcessingEngine& operator=(const ProcessingEngine&) = delete;

  // A format change while nothing is learned restarts the capture.
  void setChannelCount(int channels) STAVEMARK_NONBLOCKING;
  void setSampleRate(int sampleRate) STAVEMARK_NONBLOCKING;
  // Forgets the learn result and starts a new capture.
  void resetLearn() STAVEMARK_NONBLOCKING;
  void setGainLimit(double limitDB) STAVEMARK_NONBLOCKING;
  // Clamped to -70..-10 dBFS; a non-finite value gives -50.
  void setLearnThreshold(double thresholdDB) STAVEMARK_NONBLOCKING;
  // The host renders offline: a learn block may wait for the capture to make room (see
  // CaptureWorker::setRenderingOffline). The plug-in sets it before every learn block.
  void setRenderingOffline(bool offline) STAVEMARK_NONBLOCKING;
  // The manual or name-derived source (0..11, anything else for none). Returns true when a
  // learned result's chosen source, and so its gain, changed.
  bool setTrackType(int source) STAVEMARK_NONBLOCKING;

  void processLearnBlock(const double* const* channels, int frames, bool playing) STAVEMARK_NONBLOCKING;
  void collectOfflineResult() STAVEMARK_NONBLOCKING;

  void getLearnResult(LearnResult& result) const STAVEMARK_NONBLOCKING;
  // Installs a saved result; false (nothing changed) when it is not valid or the output target
  // is not finite.
  bool restoreLearnResult(const LearnResult& result, double outputTargetLUFS) STAVEMARK_NONBLOCKING;
  void getCaptureProgress(CaptureProgress& progress) const STAVEMARK_NONBLOCKING;
  void recomputeGain() STAVEMARK_NONBLOCKING;

  // Read directly by the plug-in and the group monitor.
  std::atomic<double> mComputedGainDB{0.0};
  std::atomic<bool> mHasResult{false};
  std::atomic<int32_t> mCaptureStatus{kCaptureIdle};
  std::atomic<int32_t> mLastBandIndex{-1};   // reference band of the last result taken
  std::atomic<double> mLastBandLUFS{-100.0}; // and its loudness
  std::atomic<bool> mResultInvalid{false};   // the last result taken was not usable

private:
  void installSource(int source) STAVEMARK_NONBLOCKING;

  std::unique_ptr<LearnAnalyzer> mAnalyzer; // supplies the band targets of the gain formula
  std::unique_ptr<CaptureWorker> mCaptureWorker;
  int32_t mNumChannels = 2;
  int32_t mSampleRate = 44100;
  double mGainLimitDB = 60.0;
  double mOutputTargetLUFS = -30.0;
  double mLearnThresholdDB = -50.0;
  LearnResult mResult;
  int32_t mPreferredSource = -1;
};
