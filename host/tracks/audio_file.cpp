#include "host/tracks/audio_file.h"

#include "host/system/host_error.h"
#include "host/system/system_calls.h"
#include "host/system/utf8_text.h"
#include "host/tracks/amended_file.h"
#include "host/tracks/audio_data_chunk.h"
#include "host/tracks/sound_file_open.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace
{
struct SndfileCloser
{
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

constexpr sf_count_t kChunkFrames = 65536;

// Bytes per sample of the uncompressed encodings; 0 for the others.
std::uint64_t SampleBytes(int format)
{
  switch (format & SF_FORMAT_SUBMASK)
  {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
  case SF_FORMAT_ULAW:
  case SF_FORMAT_ALAW:
    return 1;
  case SF_FORMAT_PCM_16:
    return 2;
  case SF_FORMAT_PCM_24:
    return 3;
  case SF_FORMAT_PCM_32:
  case SF_FORMAT_FLOAT:
    return 4;
  case SF_FORMAT_DOUBLE:
    return 8;
  default:
    return 0;
  }
}

std::string Damaged(const std::string& shown, std::uint64_t claimedFrames, std::size_t heldFrames)
{
  return shown + ": damaged: its header claims " + std::to_string(claimedFrames) +
         " frames, it holds " + std::to_string(heldFrames);
}

// The reader shortens the audio chunk of a WAV, an RF64, a W64 or an AIFF to what the file
// holds, so its frame count agrees with the frames read however much is missing; the header
// itself tells.
void CheckChunkLength(const std::string& path, const std::string& shown, const SF_INFO& info,
                      const std::optional<AudioDataChunk>& data, std::size_t heldFrames)
{
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64 &&
      container != SF_FORMAT_W64 && container != SF_FORMAT_AIFF)
    return;
  std::error_code error;
  const std::uintmax_t fileBytes = std::filesystem::file_size(PathFromUTF8(path), error);
  if (!data || error)
    return;
  // An AIFF tells its length twice; the reader believes only the sound chunk.
  if (data->frames && *data->frames > heldFrames)
    throw HostInputError(Damaged(shown, *data->frames, heldFrames));
  const std::uint64_t audioBytes = data->offset < fileBytes ? fileBytes - data->offset : 0;
  if (!data->bytes || *data->bytes <= audioBytes)
    return;
  const std::uint64_t frameBytes =
    SampleBytes(info.format) * static_cast<std::uint64_t>(info.channels);
  if (frameBytes == 0)
    throw HostInputError(shown + ": damaged: its header claims " + std::to_string(*data->bytes) +
                         " bytes of audio, it holds " + std::to_string(audioBytes));
  if (*data->bytes / frameBytes != heldFrames)
    throw HostInputError(Damaged(shown, *data->bytes / frameBytes, heldFrames));
}

// The library refuses an RF64 whose ds64 chunk holds all ones for its lengths, and reads one
// that ffmpeg streamed, its ds64 chunk left zeroed, as holding no audio. Every placeholder
// stands for "to the end of the file", so the library is shown those lengths in its place.
SNDFILE* OpenForReading(const std::string& path, const std::optional<AudioDataChunk>& data,
                        std::unique_ptr<AmendedFile>& amended, SF_INFO& info)
{
  if (!data || !data->ds64Lengths || data->bytes)
    return OpenSoundFile(path, SFM_READ, &info);
  amended = std::make_unique<AmendedFile>(path);
  const std::uint64_t fileBytes = amended->bytes();
  const std::uint64_t audioBytes = data->offset < fileBytes ? fileBytes - data->offset : 0;
  constexpr std::uint64_t kFormNameBytes = 8; // "RF64" and its 32-bit size
  amended->amend(*data->ds64Lengths, fileBytes - kFormNameBytes, 8);
  amended->amend(*data->ds64Lengths + 8, audioBytes, 8);
  return amended->open(info);
}

// An open reader of the file, as the checks found it.
struct OpenedFile
{
  std::optional<AudioDataChunk> data;
  std::unique_ptr<AmendedFile> amended; // outlives the reader opened on it
  SndfileHandle file;
  SF_INFO info{};
};

OpenedFile OpenFile(const std::string& path)
{
  OpenedFile opened;
  opened.data = ReadAudioDataChunk(path);
  opened.file.reset(OpenForReading(path, opened.data, opened.amended, opened.info));
  return opened;
}

class FileTrackReader : public TrackReader
{
public:
  FileTrackReader(const std::string& path, const TrackInfo& info)
    : mOpened(OpenFile(path)), mInfo(info)
  {
    if (!mOpened.file)
      throw HostRunError(mInfo.file + ": " + sf_strerror(nullptr));
    if (static_cast<std::size_t>(mOpened.info.channels) != mInfo.channels)
      throw HostRunError(ChangedWhileRead(mInfo));
  }

  std::size_t read(float* interleaved, std::size_t frames) override
  {
    const sf_count_t read =
      sf_readf_float(mOpened.file.get(), interleaved, static_cast<sf_count_t>(frames));
    if (sf_error(mOpened.file.get()) != SF_ERR_NO_ERROR)
      throw HostRunError(mInfo.file + ": " + sf_strerror(mOpened.file.get()));
    return read > 0 ? static_cast<std::size_t>(read) : 0;
  }

private:
  OpenedFile mOpened;
  const TrackInfo& mInfo;
};

class TrackFile : public TrackSource
{
public:
  TrackFile(std::string path, TrackInfo info) : TrackSource(std::move(info)), mPath(std::move(path))
  {
  }
  std::size_t heldBytes() const override { return 0; }
  std::unique_ptr<TrackReader> open() const override
  {
    return std::make_unique<FileTrackReader>(mPath, info());
  }

private:
  std::string mPath;
};

// Whether the header gives the frames the reader will decode: an uncompressed encoding in a
// container whose audio chunk states its byte count, and the library agrees with it.
bool HeaderGivesFrames(const SF_INFO& info, const std::optional<AudioDataChunk>& data)
{
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64 &&
      container != SF_FORMAT_W64 && container != SF_FORMAT_AIFF)
    return false;
  const std::uint64_t frameBytes =
    SampleBytes(info.format) * static_cast<std::uint64_t>(info.channels);
  return data && data->bytes && frameBytes > 0 &&
         *data->bytes / frameBytes == static_cast<std::uint64_t>(info.frames);
}

// The frames the reader decodes, counted without keeping them.
std::size_t CountFrames(SNDFILE* file, const std::string& shown, std::size_t channels)
{
  std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
  std::size_t frames = 0;
  for (sf_count_t read; (read = sf_readf_float(file, interleaved.data(), kChunkFrames)) > 0;)
    frames += static_cast<std::size_t>(read);
  if (sf_error(file) != SF_ERR_NO_ERROR)
    throw HostInputError(shown + ": " + sf_strerror(file));
  return frames;
}
} // namespace

std::unique_ptr<TrackSource> OpenAudioTrack(const std::string& path)
{
  const std::string shown = ValidUTF8(path);
  // Opening a pipe or a device would wait for a writer or read without end.
  std::error_code error;
  const auto type = std::filesystem::status(PathFromUTF8(path), error).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular)
    throw HostInputError(shown + ": not a regular file");
  const OpenedFile opened = OpenFile(path);
  const std::optional<AudioDataChunk>& data = opened.data;
  const SF_INFO& info = opened.info;
  // The library has no words of its own for an RF64 that says nowhere how long its audio is.
  if (!opened.file && data && data->rf64 && !data->ds64Lengths)
    throw HostInputError(shown + ": damaged: an RF64 file without the ds64 chunk that holds its "
                                 "lengths");
  if (!opened.file)
    throw HostInputError(shown + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
    throw HostInputError(shown + ": " + std::to_string(info.channels) +
                         " channels; only mono and stereo tracks can be balanced");
  if (info.samplerate < kLowestSampleRate || info.samplerate > kHighestSampleRate)
    throw HostInputError(shown + ": sample rate " + std::to_string(info.samplerate) +
                         " Hz; tracks from " + std::to_string(kLowestSampleRate) + " to " +
                         std::to_string(kHighestSampleRate) + " Hz can be balanced");
  if (info.frames < 1)
    throw HostInputError(shown + ": contains no audio");

  TrackInfo track;
  track.file = shown;
  track.name = ValidUTF8(PathToUTF8(PathFromUTF8(path).stem()));
  track.sampleRate = info.samplerate;
  track.channels = static_cast<std::size_t>(info.channels);
  track.frames = HeaderGivesFrames(info, data)
                   ? static_cast<std::size_t>(info.frames)
                   : CountFrames(opened.file.get(), shown, track.channels);
  if (track.frames == 0)
    throw HostInputError(shown + ": contains no audio");
  // The reader guesses an MP3's length from its bit rate unless a Xing header tells it; the
  // frames that decode are the track.
  const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  if (track.frames != static_cast<std::size_t>(info.frames) && info.frames != SF_COUNT_MAX &&
      !estimated)
    throw HostInputError(Damaged(shown, static_cast<std::uint64_t>(info.frames), track.frames));
  CheckChunkLength(path, shown, info, data, track.frames);
  return std::make_unique<TrackFile>(path, std::move(track));
}

AudioTrack ReadAudioTrack(const std::string& path)
{
  return ReadWholeTrack(*OpenAudioTrack(path));
}

namespace
{
SF_INFO WaveFormat(double sampleRate, std::size_t channels)
{
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = static_cast<int>(channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  return info;
}
} // namespace

WaveWriter::WaveWriter(const std::string& path, double sampleRate, std::size_t channels,
                       const std::string& shownAs)
  : mShown(ValidUTF8(shownAs.empty() ? path : shownAs))
{
  SF_INFO info = WaveFormat(sampleRate, channels);
  start(OpenSoundFile(path, SFM_WRITE, &info));
}

WaveWriter::WaveWriter(const HeldFolder& folder, const std::string& name, double sampleRate,
                       std::size_t channels, const std::string& shownAs)
  : mShown(ValidUTF8(shownAs))
{
  SF_INFO info = WaveFormat(sampleRate, channels);
  start(OpenSoundFile(folder, name, SFM_WRITE, &info));
}

void WaveWriter::start(SNDFILE* file)
{
  mFile = file;
  if (!mFile)
    throw HostRunError(mShown + ": " + sf_strerror(nullptr));
  // The library's PEAK chunk records the time of writing: two renders of one session would
  // differ in it.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WaveWriter::~WaveWriter()
{
  if (mFile)
    sf_close(mFile);
}

void WaveWriter::write(const float* interleaved, std::size_t frames)
{
  if (sf_writef_float(mFile, interleaved, static_cast<sf_count_t>(frames)) !=
      static_cast<sf_count_t>(frames))
    throw HostRunError(mShown + ": " + sf_strerror(mFile));
}

void WaveWriter::close()
{
  SNDFILE* file = std::exchange(mFile, nullptr);
  if (sf_close(file) != 0)
    throw HostRunError(mShown + ": could not be completed");
}

void WriteFrames(WaveWriter& writer, const AudioTrack& track)
{
  const std::size_t channels = track.channels.size();
  std::vector<float> interleaved;
  for (std::size_t start = 0; start < track.frames(); start += kChunkFrames)
  {
    const std::size_t frames = std::min<std::size_t>(kChunkFrames, track.frames() - start);
    interleaved.resize(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
      for (std::size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = track.channels[c][start + f];
    writer.write(interleaved.data(), frames);
  }
  writer.close();
}

void WriteWaveFile(const std::string& path, const AudioTrack& track, const std::string& shownAs)
{
  WaveWriter writer(path, track.sampleRate, track.channels.size(), shownAs);
  WriteFrames(writer, track);
}
