#pragma once

#include "analysis/capture_control.h"
#include "analysis/capture_progress.h"
#include "analysis/capture_ring.h"
#include "analysis/offline_analysis_result.h"
#include "analysis/ring_room_signal.h"
#include "platform/nonblocking.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Records one track for a learn. The audio thread hands it every block while learning; its own
// thread keeps the windows of the track that reach the learn threshold, measures the momentary
// loudness and the source features along the way, and, once the transport stops, runs the
// offline analysis and leaves the result to be taken. One capture is taken per generation;
// resetCapture begins the next.
//
// Threads: pushBlock has one caller at a time (the audio thread); progress, takeResult and the
// capture facts are read by the engine's users; resetCapture may race pushBlock, which is safe:
// everything they share is atomic and tied to a generation.
class CaptureWorker
{
public:
  static constexpr double kMinimumCaptureSeconds = 0.5;
  // How long a block of an offline render may wait for room in the ring before the capture
  // fails as in real time: long enough for a worker starved by a busy machine, short enough
  // that a worker that stopped draining cannot hang the render.
  static constexpr std::chrono::seconds kOfflineRoomWait{5};

  CaptureWorker();
  ~CaptureWorker();
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;

  // Whether audio is kept is judged on the peaks of the track's windows (CaptureSlot), measured
  // as the block is copied; the progress shows the block's own peak. A null channel gives
  // silence for that channel.
  void pushBlock(const double* const* inputs, int frames, bool playing,
                 double learnThresholdDB) STAVEMARK_NONBLOCKING;
  // An offline render (the host runs faster than real time and allows blocking): a block that
  // does not fit the ring waits for the worker to make room, up to kOfflineRoomWait, instead
  // of failing the capture at once. Set by the caller of pushBlock.
  void setRenderingOffline(bool offline) STAVEMARK_NONBLOCKING;
  // Starts a new generation with this format; all work of the old one is discarded.
  void resetCapture(int sampleRate, int channels) STAVEMARK_NONBLOCKING;

  CaptureProgress progress() const STAVEMARK_NONBLOCKING;
  // Takes the result of the current generation; a result of an older one is thrown away.
  bool takeResult(OfflineAnalysisResult& result) STAVEMARK_NONBLOCKING;
  // A result, of this generation or an older one, waits to be taken; until it is, the result
  // of a newer generation is held back.
  bool hasResultWaiting() const STAVEMARK_NONBLOCKING;

  // Facts of the current generation.
  bool hasFailed() const STAVEMARK_NONBLOCKING;
  bool isClosed() const STAVEMARK_NONBLOCKING;
  double capturedSeconds() const STAVEMARK_NONBLOCKING;

private:
  class Session;

  CaptureBlockWrite writeWhenRoom(const CaptureSlotHeader& header, const double* const* inputs,
                                  int frames, double learnThresholdDB);
  void run();
  void drain(Session& session);
  bool isReadyForAnalysis(const Session& session) const;
  void analyse(Session& session);
  void abandon(Session& session, uint32_t code);
  double secondsOf(uint64_t frames) const STAVEMARK_NONBLOCKING;

  CaptureRing mRing;
  RingRoomSignal mRoom;
  std::atomic<bool> mRenderingOffline{false};
  CaptureControl mControl;
  std::atomic<uint64_t> mClosedGeneration{0};
  std::atomic<uint64_t> mQueuedGeneration{0};
  std::atomic<uint64_t> mNoReferenceBandGeneration{0}; // its analysis found no reference band
  std::atomic<bool> mResultReady{false};
  OfflineAnalysisResult mResult;

  std::atomic<int> mSampleRate{44100};
  std::atomic<int> mChannels{2};
  std::atomic<bool> mWasPlaying{false};
  std::atomic<uint64_t> mPlaybackFrameCount{0};
  std::atomic<uint64_t> mCapturedFrameCount{0};
  std::atomic<double> mLastPeakDB{-100.0};

  std::thread mThread;
};
