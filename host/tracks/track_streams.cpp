/*
 * Runs one background thread that keeps each track's input ring filled from its reader and drains
 * its output ring into its sink. The audio thread meanwhile only calls ready, input, output and
 * outputDone. Each Stream pairs a source's reader with an input ring and, when it has a sink, an
 * output ring. mTransfer is the thread's scratch buffer, sized for the widest track. The thread
 * stops on destruction, or in finish() once the output rings are drained. An exception it throws
 * is stored and rethrown on the main thread.
 */
#include "host/tracks/track_streams.h"

#include "host/system/host_error.h"

#include <algorithm>
#include <chrono>

namespace
{
// Frames read or written at a time, and how far the reads run ahead of the audio thread.
constexpr std::size_t kTransferFrames = 16384;
// Four transfers of 16384 frames give the rings 65536 frames of read-ahead beyond one block.
constexpr std::size_t kReadAheadTransfers = 4;
constexpr auto kIdleWait = std::chrono::microseconds(500);
} // namespace

TrackStreams::TrackStreams(std::span<const std::unique_ptr<TrackSource>> sources,
                           std::span<TrackSink* const> sinks, std::size_t blockFrames)
{
  if (!sinks.empty() && sinks.size() != sources.size())
    throw HostRunError("the streams need one sink per track");
  // The ring always has room for a transfer while the audio thread waits for a block.
  const std::size_t capacity = kReadAheadTransfers * kTransferFrames + blockFrames;
  // Starting at 1 keeps mTransfer non-empty even with no sources.
  std::size_t widest = 1;
  for (std::size_t i = 0; i < sources.size(); ++i)
  {
    TrackSink* const sink = sinks.empty() ? nullptr : sinks[i];
    mStreams.push_back(std::make_unique<Stream>(*sources[i], sink, capacity, blockFrames));
    widest = std::max(widest, sources[i]->info().channels);
  }
  mTransfer.resize(kTransferFrames * widest);
  // The thread starts last, once mStreams and mTransfer are complete, because run() reads both.
  mThread = std::thread([this] { run(); });
}

TrackStreams::Stream::Stream(const TrackSource& source, TrackSink* sink, std::size_t capacity,
                             std::size_t blockFrames)
  : source(source), reader(source.open()), input(capacity, source.info().channels), sink(sink),
    inputBlock(blockFrames * source.info().channels)
{
  if (!sink)
    return;
  // The output ring exists only with a sink. ready() and outputDone() skip it when it is null.
  output = std::make_unique<FrameRing>(capacity, source.info().channels);
  outputBlock.resize(blockFrames * source.info().channels);
}

TrackStreams::~TrackStreams()
{
  // Stopping this way leaves frames still in the output rings undelivered. finish() is what drains
  // them.
  mStop.store(true);
  if (mThread.joinable())
    mThread.join();
}

bool TrackStreams::ready(std::size_t track, std::size_t frames) const STAVEMARK_NONBLOCKING
{
  const Stream& stream = *mStreams[track];
  // Example: for a block of 512 frames, at least 512 frames must be waiting in input, and 512 free
  // in output if there is one.
  return stream.input.readable() >= frames &&
         (!stream.output || stream.output->writable() >= frames);
}

std::span<const float> TrackStreams::input(std::size_t track,
                                           std::size_t frames) STAVEMARK_NONBLOCKING
{
  Stream& stream = *mStreams[track];
  // Reads exactly `frames` frames, so the caller must have checked ready() for that count.
  stream.input.read(stream.inputBlock.data(), frames);
  return {stream.inputBlock.data(), frames * stream.input.channels()};
}

std::span<float> TrackStreams::output(std::size_t track) STAVEMARK_NONBLOCKING
{
  return mStreams[track]->outputBlock;
}

void TrackStreams::outputDone(std::size_t track, std::size_t frames) STAVEMARK_NONBLOCKING
{
  Stream& stream = *mStreams[track];
  // Without a sink the processed frames are dropped.
  if (stream.output)
    stream.output->write(stream.outputBlock.data(), frames);
}

void TrackStreams::rethrowFailure() const
{
  // mFailure is written before mFailed is set, so seeing true means the exception is there to
  // rethrow.
  if (mFailed.load())
    std::rethrow_exception(mFailure);
}

void TrackStreams::finish()
{
  mFinishing.store(true);
  if (mThread.joinable())
    mThread.join();
  rethrowFailure();
}

bool TrackStreams::serve(Stream& stream, bool reading)
{
  bool moved = false;
  const TrackInfo& info = stream.source.info();
  // fed never passes the track's frames, so wanted drops to 0 at the end. Example: 40000 frames
  // are read as 16384, 16384, 7232, then nothing.
  const std::size_t wanted = std::min(kTransferFrames, info.frames - stream.fed);
  // Reads only when a whole transfer fits; otherwise it leaves the read for a later pass.
  if (reading && wanted > 0 && stream.input.writable() >= wanted)
  {
    if (ReadFully(*stream.reader, info.channels, mTransfer.data(), wanted) != wanted)
      throw HostRunError(ChangedWhileRead(info));
    stream.input.write(mTransfer.data(), wanted);
    stream.fed += wanted;
    moved = true;
  }
  if (stream.output && stream.output->readable() > 0)
  {
    // Drains at most one transfer per pass, so no single stream holds up the others.
    const std::size_t frames = std::min(kTransferFrames, stream.output->readable());
    stream.output->read(mTransfer.data(), frames);
    stream.sink->write(mTransfer.data(), frames);
    moved = true;
  }
  return moved;
}

void TrackStreams::run()
{
  try
  {
    while (!mStop.load())
    {
      // Once finishing, the audio thread has written its last frames: they are drained.
      const bool finishing = mFinishing.load();
      bool moved = false;
      for (const auto& stream : mStreams)
        moved = serve(*stream, !finishing) || moved;
      // While finishing, a pass that moved nothing means every output ring is empty.
      if (finishing && !moved)
        return;
      if (!moved)
        std::this_thread::sleep_for(kIdleWait);
    }
  }
  catch (...)
  {
    // The thread ends here. The audio thread can see failed(), and the main thread gets the
    // exception from rethrowFailure() or finish().
    mFailure = std::current_exception();
    mFailed.store(true);
  }
}
