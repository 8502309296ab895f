#pragma once

#include "host/tracks/frame_ring.h"
#include "host/tracks/track_source.h"
#include "platform/nonblocking.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <vector>

// The session's disk thread, as a digital audio workstation has one: it reads every track from
// its source ahead of the audio thread and hands the processed frames to their sinks behind
// it, so the audio thread only copies frames out of and into rings, and the tracks are never
// held whole.
class TrackStreams
{
public:
  // `sinks`: empty, or one per source. blockFrames: the longest block the audio thread plays.
  TrackStreams(std::span<const std::unique_ptr<TrackSource>> sources,
               std::span<TrackSink* const> sinks, std::size_t blockFrames);
  ~TrackStreams();
  TrackStreams(const TrackStreams&) = delete;
  TrackStreams& operator=(const TrackStreams&) = delete;

  // On the audio thread: whether the track's next `frames` frames are read, and its sink has
  // room for as many processed frames.
  bool ready(std::size_t track, std::size_t frames) const STAVEMARK_NONBLOCKING;
  // The track's next `frames` frames, which ready() promised; valid until the next call.
  std::span<const float> input(std::size_t track, std::size_t frames) STAVEMARK_NONBLOCKING;
  // Where the block's processed frames go, and hands over the first `frames` of them.
  std::span<float> output(std::size_t track) STAVEMARK_NONBLOCKING;
  void outputDone(std::size_t track, std::size_t frames) STAVEMARK_NONBLOCKING;
  bool failed() const STAVEMARK_NONBLOCKING { return mFailed.load(); }

  // On the main thread: throws what stopped the disk thread, if anything did.
  void rethrowFailure() const;
  // Waits until every processed frame has reached its sink and stops the thread; throws what
  // stopped it.
  void finish();

private:
  struct Stream
  {
    // sink: null when the processed frames are not kept.
    Stream(const TrackSource& source, TrackSink* sink, std::size_t capacity,
           std::size_t blockFrames);

    const TrackSource& source;
    std::unique_ptr<TrackReader> reader;
    std::size_t fed = 0; // frames read into `input`
    FrameRing input;
    TrackSink* sink;
    std::unique_ptr<FrameRing> output; // for the sink's frames
    std::vector<float> inputBlock;
    std::vector<float> outputBlock;
  };

  void run();
  // Moves what it can (reads too, when `reading`); returns whether it moved anything.
  bool serve(Stream& stream, bool reading);

  std::vector<std::unique_ptr<Stream>> mStreams;
  std::vector<float> mTransfer; // the disk thread's
  std::atomic<bool> mStop{false};
  std::atomic<bool> mFinishing{false};
  std::atomic<bool> mFailed{false};
  std::exception_ptr mFailure; // set before mFailed
  std::thread mThread;
};
