/*
 * Implements the in-memory track source and sink, and the helpers that read any source. ReadFully
 * calls a reader until it has the count asked for. ForEachChunk builds on it to hand out
 * deinterleaved chunks, and ReadWholeTrack appends those chunks to an AudioTrack. Reading fewer
 * frames than TrackInfo recorded is reported as the file having changed.
 */
#include "host/tracks/track_source.h"

#include "host/system/host_error.h"

#include <algorithm>
#include <vector>

namespace
{
class HeldTrackReader : public TrackReader
{
public:
  // Keeps a reference, so the AudioTrack must outlive the reader. HeldTrack::open passes its own
  // member.
  explicit HeldTrackReader(const AudioTrack& track) : mTrack(track) {}

  std::size_t read(float* interleaved, std::size_t frames) override
  {
    // mPosition never passes frames(), so this does not underflow. At the end count is 0, which
    // tells the caller the track has ended.
    const std::size_t count = std::min(frames, mTrack.frames() - mPosition);
    const std::size_t channels = mTrack.channels.size();
    for (std::size_t f = 0; f < count; ++f)
      for (std::size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = mTrack.channels[c][mPosition + f];
    mPosition += count;
    return count;
  }

private:
  const AudioTrack& mTrack;
  std::size_t mPosition = 0;
};

TrackInfo InfoOf(const AudioTrack& track)
{
  return {track.name, track.file, track.sampleRate, track.channels.size(), track.frames()};
}
} // namespace

HeldTrack::HeldTrack(AudioTrack track) : TrackSource(InfoOf(track)), mTrack(std::move(track)) {}

std::size_t HeldTrack::heldBytes() const
{
  return mTrack.frames() * mTrack.channels.size() * sizeof(float);
}

std::unique_ptr<TrackReader> HeldTrack::open() const
{
  return std::make_unique<HeldTrackReader>(mTrack);
}

void AudioTrackSink::write(const float* interleaved, std::size_t frames)
{
  const std::size_t channels = mTrack.channels.size();
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < channels; ++c)
      mTrack.channels[c].at(mPosition + f) = interleaved[f * channels + c];
  mPosition += frames;
}

std::size_t ReadFully(TrackReader& reader, std::size_t channels, float* interleaved,
                      std::size_t frames)
{
  std::size_t done = 0;
  while (done < frames)
  {
    const std::size_t read = reader.read(interleaved + done * channels, frames - done);
    // A zero read ends the loop early, and the caller compares the count returned with what it
    // asked for.
    if (read == 0)
      break;
    done += read;
  }
  return done;
}

void ForEachChunk(const TrackSource& source, std::size_t chunkFrames, const ChunkVisit& visit)
{
  const TrackInfo& info = source.info();
  const std::unique_ptr<TrackReader> reader = source.open();
  // Both buffers are allocated once and reused. The rows keep chunkFrames entries, so after a
  // short last chunk only the first `frames` of each row are new.
  std::vector<float> interleaved(chunkFrames * info.channels);
  std::vector<std::vector<float>> channels(info.channels, std::vector<float>(chunkFrames));
  for (std::size_t start = 0; start < info.frames; start += chunkFrames)
  {
    // Example: 150000 frames in chunks of 65536 gives chunks of 65536, 65536 and 18928.
    const std::size_t frames = std::min(chunkFrames, info.frames - start);
    if (ReadFully(*reader, info.channels, interleaved.data(), frames) != frames)
      throw HostRunError(ChangedWhileRead(info));
    for (std::size_t f = 0; f < frames; ++f)
      for (std::size_t c = 0; c < info.channels; ++c)
        channels[c][f] = interleaved[f * info.channels + c];
    // The visitor returning false stops the read early, without an error.
    if (!visit(channels, frames))
      return;
  }
}

AudioTrack ReadWholeTrack(const TrackSource& source)
{
  const TrackInfo& info = source.info();
  AudioTrack track;
  track.name = info.name;
  track.file = info.file;
  track.sampleRate = info.sampleRate;
  track.channels.assign(info.channels, {});
  for (auto& channel : track.channels)
    channel.reserve(info.frames);
  ForEachChunk(source, 65536,
               [&](const auto& chunk, std::size_t frames)
               {
                 // Only the first `frames` entries of each row are appended, because the rows stay
                 // chunk-sized.
                 for (std::size_t c = 0; c < info.channels; ++c)
                   track.channels[c].insert(track.channels[c].end(), chunk[c].begin(),
                                            chunk[c].begin() + static_cast<std::ptrdiff_t>(frames));
                 return true;
               });
  return track;
}

std::string ChangedWhileRead(const TrackInfo& info)
{
  return info.file + ": the file changed while it was read (it held " +
         std::to_string(info.frames) + " frames before)";
}
