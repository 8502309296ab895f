/*
 * Moves audio between files and AudioTrack values through libsndfile, a chunk of 65536 frames at a
 * time through one interleaved float buffer. Reading fills one vector per channel as frames
 * arrive. Writing goes to a hidden .NAME.partial file in the same directory, which is renamed over
 * the final name only once it is complete, so an interrupted write leaves nothing under that name.
 * Each failure is thrown as HostInputError carrying the path.
 */
#include "host/audio_file.h"

#include "host/host_error.h"

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace
{
// Closes the SNDFILE when its unique_ptr is destroyed, so every throw below still releases the
// file.
struct SndfileCloser
{
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Frames per read or write call; the interleaved buffer holds this many frames times the channel
// count.
constexpr sf_count_t kChunkFrames = 65536;

// For /dir/take.wav this gives /dir/.take.wav.partial. Staying in the same directory keeps the
// later rename on one filesystem.
std::string TemporaryPath(const std::filesystem::path& path)
{
  return (path.parent_path() / ("." + path.filename().string() + ".partial")).string();
}

void WriteOneTrack(const std::string& path, const AudioTrack& track)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(track.sampleRate);
  info.channels = static_cast<int>(track.channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
  // With a null handle, sf_strerror reports the error of the last failed sf_open.
  if (!file)
    throw HostInputError(path + ": " + sf_strerror(nullptr));

  std::vector<float> interleaved;
  const std::size_t channels = track.channels.size();
  // Example: 150000 frames go out as 65536, 65536 and 18928 frames. A track with no frames writes
  // only a header.
  for (std::size_t start = 0; start < track.frames(); start += kChunkFrames)
  {
    const std::size_t frames = std::min<std::size_t>(kChunkFrames, track.frames() - start);
    interleaved.resize(frames * channels);
    // Sample f of channel c lands at f * channels + c in the interleaved buffer.
    for (std::size_t f = 0; f < frames; ++f)
      for (std::size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = track.channels[c][start + f];
    // A short write counts as a failure.
    if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames))
      throw HostInputError(path + ": " + sf_strerror(file.get()));
  }
  // release() hands the handle to sf_close, so the closer does not close it a second time. A
  // failing close is reported as a file that could not be completed.
  if (sf_close(file.release()) != 0)
    throw HostInputError(path + ": could not be completed");
}

// Removal errors are discarded, because this runs on paths that may no longer exist and while
// another error is already on its way.
void RemoveQuietly(const std::vector<std::string>& paths)
{
  std::error_code ignored;
  for (const std::string& path : paths)
    std::filesystem::remove(path, ignored);
}
} // namespace

// The frame count comes from what sf_readf_float actually delivers; the header's count is used
// only to reserve memory.
AudioTrack ReadAudioTrack(const std::string& path)
{
  SF_INFO info{};
  SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file)
    throw HostInputError(path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
    throw HostInputError(path + ": " + std::to_string(info.channels) +
                         " channels; only mono and stereo tracks can be balanced");
  if (info.frames < 1 || info.samplerate < 1)
    throw HostInputError(path + ": contains no audio");

  AudioTrack track;
  track.file = path;
  track.name = std::filesystem::path(path).stem().string();
  track.sampleRate = info.samplerate;
  const auto channels = static_cast<std::size_t>(info.channels);
  track.channels.assign(channels, {});
  for (auto& channel : track.channels)
    channel.reserve(static_cast<std::size_t>(info.frames));

  // One chunk of interleaved frames, reused for every read.
  std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
  for (;;)
  {
    const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
    // A result of 0 or less ends the loop both at end of file and on an error; sf_error below
    // tells them apart.
    if (read <= 0)
      break;
    for (sf_count_t f = 0; f < read; ++f)
      for (std::size_t c = 0; c < channels; ++c)
        track.channels[c].push_back(interleaved[static_cast<std::size_t>(f) * channels + c]);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    throw HostInputError(path + ": " + sf_strerror(file.get()));
  // A header that claimed frames but yielded none is still refused.
  if (track.frames() == 0)
    throw HostInputError(path + ": contains no audio");
  return track;
}

// Works in two passes. First every track is written to its .partial file, and only then is each
// one renamed to DIR/NAME.wav. A failure during the first pass leaves none of the final files. A
// failed rename stops at that track and keeps the tracks already renamed.
void WriteTracks(const std::string& dir, std::span<const AudioTrack> tracks)
{
  std::error_code error;
  // create_directories reports no error when dir already exists.
  std::filesystem::create_directories(dir, error);
  if (error)
    throw HostInputError(dir + ": " + error.message());

  std::vector<std::string> written;
  try
  {
    for (const AudioTrack& track : tracks)
    {
      const auto path = std::filesystem::path(dir) / (track.name + ".wav");
      written.push_back(TemporaryPath(path));
      WriteOneTrack(written.back(), track);
    }
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
      const auto path = std::filesystem::path(dir) / (tracks[i].name + ".wav");
      std::filesystem::rename(written[i], path, error);
      if (error)
        throw HostInputError(path.string() + ": " + error.message());
    }
  }
  catch (...)
  {
    // Also runs after a failed rename, so every partial file not yet renamed is deleted before the
    // exception is rethrown.
    RemoveQuietly(written);
    throw;
  }
}

// Writes text the same way as tracks: first to .NAME.partial, then renamed over path. The partial
// file is deleted on either failure.
void WriteTextFile(const std::string& path, const std::string& text)
{
  const std::string temporary = TemporaryPath(path);
  {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << text;
    // Closing before the check makes a failed flush show up in the stream state.
    stream.close();
    if (!stream)
    {
      RemoveQuietly({temporary});
      throw HostInputError(path + ": could not be written");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error)
  {
    RemoveQuietly({temporary});
    throw HostInputError(path + ": " + error.message());
  }
}
