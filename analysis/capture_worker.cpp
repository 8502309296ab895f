#include "analysis/capture_worker.h"

#include "analysis/captured_audio.h"
#include "analysis/k_weighted_meters.h"
#include "analysis/learn_analyzer.h"
#include "analysis/offline_analysis_limiter.h"
#include "analysis/sample_peak.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace
{
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr double kLowestMomentaryLUFS = -50.0;
} // namespace

// What the worker thread keeps for the capture in progress; nothing else touches it.
class CaptureWorker::Session
{
public:
  uint64_t generation = 0;
  uint64_t lastFinished = 0;
  int sampleRate = 44100;
  int channels = 2;
  MomentaryLoudness meter;
  FeatureTracker tracker;
  double highestMomentaryLUFS = -100.0;
  CapturedAudio audio;

  // Starts over for a new generation. Cheap, so that resets in quick succession never keep the
  // worker from draining: the measurements start at the capture's first slot (process).
  void adopt(uint64_t g)
  {
    audio.clear();
    highestMomentaryLUFS = -100.0;
    lastFinished = 0;
    generation = g;
  }

  // Each window is measured whole: the tracker takes every window, counting those below the
  // threshold as silence; the meter and the captured audio take the windows with audio.
  void process(const CaptureSlot& slot)
  {
    if (audio.frames() == 0)
      restart(slot);
    const double* samples[CaptureSlot::kChannels] = {slot.samples[0], slot.samples[1]};
    const auto frames = static_cast<int>(slot.frames);
    tracker.processBlock(samples, channels, frames, slot.hasAudio);
    if (!slot.hasAudio)
      return;
    meter.addFrames(samples, slot.frames);
    const double momentary = meter.lufs();
    if (std::isfinite(momentary) && momentary >= kLowestMomentaryLUFS)
      highestMomentaryLUFS = std::max(highestMomentaryLUFS, momentary);
    audio.append(slot, channels);
  }

private:
  // Until the first window with audio, every window restarts the measurements in its slot's
  // format, so the quiet lead-in leaves no trace; the meter is set up once, at that first window.
  void restart(const CaptureSlot& slot)
  {
    sampleRate = static_cast<int>(slot.sampleRate);
    channels = static_cast<int>(slot.channels);
    tracker.reset(sampleRate);
    if (slot.hasAudio)
      meter = MomentaryLoudness(channels, sampleRate);
  }
};

CaptureWorker::CaptureWorker() : mThread([this] { run(); }) {}

CaptureWorker::~CaptureWorker()
{
  mControl.requestStop();
  mControl.advanceGeneration(); // cancels an analysis in progress
  mThread.join();
}

void CaptureWorker::pushBlock(const double* const* inputs, int frames, bool playing,
                              double learnThresholdDB)
{
  const uint64_t g = mControl.generation();
  if (mControl.hasFailed(g) || mClosedGeneration.load(std::memory_order_acquire) == g)
    return;
  const int sampleRate = mSampleRate.load(std::memory_order_relaxed);
  const int channels = mChannels.load(std::memory_order_relaxed);
  const CaptureSlotHeader header{g, static_cast<uint32_t>(sampleRate),
                                 static_cast<uint32_t>(channels)};
  if (!playing)
  {
    // The stop ends the window being gathered, so it counts as far as it goes.
    const uint64_t captured = mCapturedFrameCount.load(std::memory_order_relaxed) +
                              mRing.openAudioFrames(header, learnThresholdDB);
    if (mWasPlaying.load(std::memory_order_relaxed) &&
        secondsOf(captured) >= kMinimumCaptureSeconds)
    {
      mCapturedFrameCount.fetch_add(mRing.flush(header, learnThresholdDB),
                                    std::memory_order_relaxed);
      mClosedGeneration.store(g, std::memory_order_release);
    }
    mWasPlaying.store(false, std::memory_order_relaxed);
    return;
  }
  mWasPlaying.store(true, std::memory_order_relaxed);
  if (frames < 1)
    return;

  if (inputs == nullptr || sampleRate <= 0 || (channels != 1 && channels != 2))
  {
    mControl.publishFailure(g, kFailureUnsupportedFormat);
    return;
  }
  mPlaybackFrameCount.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);

  CaptureBlockWrite written = mRing.write(header, inputs, frames, learnThresholdDB);
  if (!written.fitted && mRenderingOffline.load(std::memory_order_relaxed) &&
      frames <= CaptureRing::kMaxBlockFrames)
    written = writeWhenRoom(header, inputs, frames, learnThresholdDB);
  if (!written.fitted)
  {
    mControl.publishFailure(g, kFailureQueueOverflow);
    return;
  }
  const double peakDB = sample_peak::ToDB(written.peakBits);
  mLastPeakDB.store(std::isfinite(peakDB) ? peakDB : -100.0, std::memory_order_relaxed);
  mCapturedFrameCount.fetch_add(written.audioFrames, std::memory_order_relaxed);
}

CaptureBlockWrite CaptureWorker::writeWhenRoom(const CaptureSlotHeader& header,
                                               const double* const* inputs, int frames,
                                               double learnThresholdDB)
{
  const auto deadline = RingRoomSignal::Clock::now() + kOfflineRoomWait;
  for (;;)
  {
    const uint64_t seen = mRoom.raises();
    const CaptureBlockWrite written = mRing.write(header, inputs, frames, learnThresholdDB);
    if (written.fitted || !mRoom.waitPast(seen, deadline))
      return written;
  }
}

void CaptureWorker::setRenderingOffline(bool offline)
{
  mRenderingOffline.store(offline, std::memory_order_relaxed);
}

void CaptureWorker::resetCapture(int sampleRate, int channels)
{
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mChannels.store(channels, std::memory_order_relaxed);
  mLastPeakDB.store(-100.0, std::memory_order_relaxed);
  mWasPlaying.store(false, std::memory_order_relaxed);
  mPlaybackFrameCount.store(0, std::memory_order_relaxed);
  mCapturedFrameCount.store(0, std::memory_order_relaxed);
  mControl.advanceGeneration();
}

bool CaptureWorker::hasFailed() const
{
  return mControl.hasFailed(mControl.generation());
}

bool CaptureWorker::isClosed() const
{
  return mClosedGeneration.load(std::memory_order_acquire) == mControl.generation();
}

double CaptureWorker::secondsOf(uint64_t frames) const
{
  const int sampleRate = mSampleRate.load(std::memory_order_relaxed);
  return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0;
}

double CaptureWorker::capturedSeconds() const
{
  return secondsOf(mCapturedFrameCount.load(std::memory_order_relaxed));
}

CaptureProgress CaptureWorker::progress() const
{
  const uint64_t g = mControl.generation();
  CaptureProgress p;
  p.ringShare = std::min(1.0, static_cast<double>(mRing.pendingSlots()) / CaptureRing::kSlots);
  p.failureCode = mControl.failureOf(g);
  if (p.failureCode != kFailureNone)
    p.reason = kReasonFailed;
  else if (mClosedGeneration.load(std::memory_order_acquire) == g)
    p.reason = kReasonTransportStop;
  p.playbackSeconds = secondsOf(mPlaybackFrameCount.load(std::memory_order_relaxed));
  p.capturedSeconds = capturedSeconds();
  p.peakDB = mLastPeakDB.load(std::memory_order_relaxed);
  p.queued = mQueuedGeneration.load(std::memory_order_relaxed) == g;
  p.noReferenceBand = p.failureCode == kFailureNoReference &&
                      mNoReferenceBandGeneration.load(std::memory_order_relaxed) == g;
  p.backlogSeconds = secondsOf(mRing.pendingFrames());
  return p;
}

bool CaptureWorker::hasResultWaiting() const
{
  return mResultReady.load(std::memory_order_acquire);
}

bool CaptureWorker::takeResult(OfflineAnalysisResult& result)
{
  if (!mResultReady.load(std::memory_order_acquire))
    return false;
  const bool current = mResult.generation == mControl.generation();
  if (current)
    result = mResult;
  mResultReady.store(false, std::memory_order_release);
  return current;
}

void CaptureWorker::run()
{
  Session session;
  while (!mControl.stopping())
  {
    try
    {
      // At most one adoption per cycle, and a drain in every cycle: however often the owner
      // resets, the ring keeps emptying.
      const uint64_t g = mControl.generation();
      if (g != session.generation)
        session.adopt(g);
      drain(session);
      if (isReadyForAnalysis(session))
      {
        analyse(session);
        continue;
      }
    }
    catch (const std::bad_alloc&)
    {
      abandon(session, kFailureOutOfMemory);
    }
    catch (...)
    {
      abandon(session, kFailureNoReference);
    }
    if (mControl.hasFailed(session.generation))
      session.audio.clear();
    std::this_thread::sleep_for(kPollInterval);
  }
}

void CaptureWorker::drain(Session& session)
{
  const uint64_t g = session.generation;
  // At most one ring's worth per cycle, so a stop is noticed however fast blocks arrive.
  int consumed = 0;
  for (; consumed < CaptureRing::kSlots; ++consumed)
  {
    const CaptureSlot* slot = mRing.front();
    // A slot of a newer generation stays for the next cycle, which adopts that generation.
    if (slot == nullptr || slot->generation > g)
      break;
    // Slots of a replaced, failed or finished generation are consumed unread.
    if (slot->generation == g && g != session.lastFinished && mControl.isWanted(g))
      session.process(*slot);
    mRing.pop();
  }
  if (consumed > 0)
    mRoom.raise();
}

bool CaptureWorker::isReadyForAnalysis(const Session& session) const
{
  const uint64_t g = session.generation;
  return g != session.lastFinished && mClosedGeneration.load(std::memory_order_acquire) == g &&
         mRing.front() == nullptr && mControl.isWanted(g);
}

void CaptureWorker::abandon(Session& session, uint32_t code)
{
  mControl.publishFailure(session.generation, code);
  mQueuedGeneration.store(0, std::memory_order_relaxed);
  session.audio.clear();
}

void CaptureWorker::analyse(Session& session)
{
  const uint64_t g = session.generation;
  mQueuedGeneration.store(g, std::memory_order_relaxed);
  std::optional<OfflineAnalysisSlot> turn(std::in_place, mControl, g);
  mQueuedGeneration.store(0, std::memory_order_relaxed);
  if (!turn->acquired())
    return;

  OfflineAnalysisResult result;
  uint32_t failure = kFailureNone;
  {
    auto analyzer = std::make_unique<LearnAnalyzer>();
    analyzer->setChannelCount(session.channels);
    analyzer->setSampleRate(session.sampleRate);
    // The analyzer reads the captured audio in place; it is not needed afterwards.
    const bool succeeded =
        analyzer->runOfflineLearn(session.audio, &mControl.generationCounter(), g);
    session.audio.clear();
    if (succeeded)
    {
      result.generation = g;
      result.momentaryLUFS = session.highestMomentaryLUFS;
      result.inputNormalizationDB = analyzer->mInputNormalizationDB.load();
      result.referenceBandIndex = analyzer->getReferenceBandIndex();
      result.features = session.tracker.finish();
      for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
        result.bandLUFS[b] = analyzer->getFlatBandLoudness(b);
    }
    else
    {
      failure = static_cast<uint32_t>(analyzer->mOfflineFailure);
      // The pass ran to its end and no band lay above the track's high-pass corner.
      if (failure == kFailureNoReference && analyzer->getLearnStage() == kStageDone &&
          analyzer->getReferenceBandIndex() < 0)
        mNoReferenceBandGeneration.store(g, std::memory_order_relaxed);
    }
  }
  turn.reset();
  session.lastFinished = g;

  if (failure != kFailureNone || result.generation != g)
  {
    // A pass cancelled by a new generation or a stop is not a failure of the capture.
    if (mControl.generation() == g && !mControl.stopping())
      mControl.publishFailure(g, failure);
    session.audio.clear();
    return;
  }
  if (!IsLearnResultValid(LearnResultFrom(result)))
  {
    mControl.publishFailure(g, kFailureNoReference);
    return;
  }
  // A result not yet taken holds this one back until it is taken or goes stale.
  while (mResultReady.load(std::memory_order_acquire) && !mControl.stopping() &&
         mControl.generation() == g)
    std::this_thread::sleep_for(kPollInterval);
  if (!mControl.stopping() && mControl.generation() == g)
  {
    mResult = result;
    mResultReady.store(true, std::memory_order_release);
  }
}
