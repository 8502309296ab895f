#pragma once

#include "host/system/system_calls.h"
#include "host/tracks/audio_track.h"
#include "host/tracks/track_source.h"

#include <sndfile.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The lowest and highest sample rates of a track the host plays.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;

// Opens a mono or stereo audio file (any format libsndfile reads) as a track to be read from
// its start as often as it plays, keeping none of its audio. Its frames are those its header
// gives where the container's byte count tells them; otherwise they are counted in a first
// read. Throws HostInputError naming the file when it cannot be read, has no audio, has more
// than two channels, a rate outside kLowestSampleRate..kHighestSampleRate, or a header that
// claims another length than its audio.
std::unique_ptr<TrackSource> OpenAudioTrack(const std::string& path);
// The same, read whole into memory.
AudioTrack ReadAudioTrack(const std::string& path);

// Writes a track to PATH as 32-bit float WAV at its rate and channel count as its frames come;
// the file holds nothing else, so the same frames always give the same bytes.
// Throws HostRunError naming the file (as `shownAs`, when given) when it cannot be written.
class WaveWriter : public TrackSink
{
public:
  WaveWriter(const std::string& path, double sampleRate, std::size_t channels,
             const std::string& shownAs = "");
  // The same for the existing file `name` in a held folder, shown as `shownAs`.
  WaveWriter(const HeldFolder& folder, const std::string& name, double sampleRate,
             std::size_t channels, const std::string& shownAs);
  ~WaveWriter();
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;

  void write(const float* interleaved, std::size_t frames) override;
  // Completes the file.
  void close();

private:
  void start(SNDFILE* file);

  SNDFILE* mFile = nullptr;
  std::string mShown;
};

// Writes the whole track through the writer, and completes the file.
void WriteFrames(WaveWriter& writer, const AudioTrack& track);
// Writes the whole track to PATH through a WaveWriter.
void WriteWaveFile(const std::string& path, const AudioTrack& track,
                   const std::string& shownAs = "");
