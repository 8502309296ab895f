#pragma once

#include "host/tracks/audio_track.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the session knows of a track before it plays; its audio stays where it is.
struct TrackInfo
{
  std::string name; // the file's stem: the track name the instance is told
  std::string file; // where it is read from; empty for a synthesised track
  double sampleRate = 48000.0;
  std::size_t channels = 1; // one or two
  std::size_t frames = 0;
};

// Reads a track's frames in order from its first, as interleaved floats.
class TrackReader
{
public:
  virtual ~TrackReader() = default;
  // Reads up to `frames` frames into `interleaved`; returns how many, 0 at the end. Throws
  // HostRunError naming the track when its audio cannot be read.
  virtual std::size_t read(float* interleaved, std::size_t frames) = 0;
};

// Takes a track's processed frames in order, as interleaved floats. Throws HostRunError naming
// where they go when they cannot be kept.
class TrackSink
{
public:
  virtual ~TrackSink() = default;
  virtual void write(const float* interleaved, std::size_t frames) = 0;
};

// A track of the session, whose audio can be read from its start as often as it is played.
class TrackSource
{
public:
  explicit TrackSource(TrackInfo info) : mInfo(std::move(info)) {}
  virtual ~TrackSource() = default;
  TrackSource(const TrackSource&) = delete;
  TrackSource& operator=(const TrackSource&) = delete;

  const TrackInfo& info() const { return mInfo; }
  // The memory the track's audio itself takes while the session runs.
  virtual std::size_t heldBytes() const = 0;
  virtual std::unique_ptr<TrackReader> open() const = 0;

private:
  TrackInfo mInfo;
};

// A track held in memory: a synthesised one, or one a test makes.
class HeldTrack : public TrackSource
{
public:
  explicit HeldTrack(AudioTrack track);
  std::size_t heldBytes() const override;
  std::unique_ptr<TrackReader> open() const override;

private:
  AudioTrack mTrack;
};

// Fills a track in memory, as long as it already is, from its first frame on.
class AudioTrackSink : public TrackSink
{
public:
  explicit AudioTrackSink(AudioTrack& track) : mTrack(track) {}
  void write(const float* interleaved, std::size_t frames) override;

private:
  AudioTrack& mTrack;
  std::size_t mPosition = 0;
};

// Reads until `frames` frames are in or the track ends; returns how many were read.
std::size_t ReadFully(TrackReader& reader, std::size_t channels, float* interleaved,
                      std::size_t frames);

// Reads the track from its start `chunkFrames` at a time, each channel's frames in a row of
// their own, until `visit` returns false or the track ends. Throws HostRunError when its audio
// cannot be read, or is no longer as long as it was.
using ChunkVisit =
    std::function<bool(const std::vector<std::vector<float>>& channels, std::size_t frames)>;
void ForEachChunk(const TrackSource& source, std::size_t chunkFrames, const ChunkVisit& visit);

// The whole track, read into memory. Throws HostRunError when its audio cannot be read, or is
// no longer as long as it was.
AudioTrack ReadWholeTrack(const TrackSource& source);

// The error for a track file that ends before the frames it was found to hold.
std::string ChangedWhileRead(const TrackInfo& info);
