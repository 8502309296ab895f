#include "host/tracks/audio_data_chunk.h"

#include "host/system/system_calls.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// Lengths that writers put in before they know them: ffmpeg's in a WAV (also RF64's mark for
// "see the ds64 chunk") and in a W64, and sox's in a file written into a pipe: the most whole
// frames that fit below a limit of its own.
constexpr std::uint64_t kUnknown32 = 0xFFFFFFFF;
constexpr std::uint64_t kUnknown64 = 0xFFFFFFFFFFFFFFFF;
constexpr std::uint64_t kUnknownSigned64 = 0x7FFFFFFFFFFFFFFF;
constexpr std::uint64_t kSoxWaveBytes = 0x7FFFF000;
constexpr std::uint64_t kSoxAiffBytes = 0x7F000000;

// W64 names its chunks by GUID and counts their 24-byte headers in their sizes.
constexpr std::array<unsigned char, 16> kW64Riff = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                                    0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr std::array<unsigned char, 16> kW64Data = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                                    0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint64_t kW64HeaderBytes = 24;
constexpr std::uint64_t kW64FormBytes = 40; // the riff chunk's header and the wave GUID

std::uint64_t Number(const unsigned char* bytes, int count, bool bigEndian)
{
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
  return value;
}

bool Is(const unsigned char* bytes, const char* id)
{
  return std::memcmp(bytes, id, 4) == 0;
}

// A whole number of `unit`-byte frames just below sox's limit.
bool IsSoxLength(std::uint64_t bytes, std::uint64_t limit, std::uint64_t unit)
{
  return unit > 0 && bytes == limit / unit * unit;
}

class ChunkFile
{
public:
  explicit ChunkFile(const std::string& path) : mFile(PathFromUTF8(path), std::ios::binary)
  {
    std::error_code error;
    mBytes = std::filesystem::file_size(PathFromUTF8(path), error);
    if (error)
      mBytes = 0;
  }

  std::uint64_t bytes() const { return mBytes; }

  // Whether `count` bytes from `offset` were read into `into`.
  bool read(std::uint64_t offset, unsigned char* into, std::size_t count)
  {
    mFile.clear();
    mFile.seekg(static_cast<std::streamoff>(offset));
    mFile.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return mFile.gcount() == static_cast<std::streamsize>(count);
  }

  // Whether a chunk of `size` bytes from `offset` ends within the file.
  bool holds(std::uint64_t offset, std::uint64_t size) const
  {
    return offset <= mBytes && size <= mBytes - offset;
  }

private:
  std::ifstream mFile;
  std::uint64_t mBytes = 0;
};

// A chunk of a form whose chunks have 4-byte names and 32-bit sizes.
struct Chunk
{
  std::array<unsigned char, 4> name;
  std::uint64_t size;
  std::uint64_t body; // where its contents start

  bool is(const char* id) const { return Is(name.data(), id); }
};

// Calls visit(chunk) for each chunk after the 12-byte form, in order, until it returns the
// audio's chunk. A chunk of odd size is followed by a pad byte.
template <typename Visit>
std::optional<AudioDataChunk> FindInChunks(ChunkFile& file, bool bigEndian, Visit visit)
{
  for (std::uint64_t position = 12; file.holds(position, 8);)
  {
    std::array<unsigned char, 8> header{};
    if (!file.read(position, header.data(), header.size()))
      return std::nullopt;
    const Chunk chunk{{header[0], header[1], header[2], header[3]},
                      Number(header.data() + 4, 4, bigEndian),
                      position + header.size()};
    if (std::optional<AudioDataChunk> found = visit(chunk))
      return found;
    position = chunk.body + chunk.size + (chunk.size & 1);
  }
  return std::nullopt;
}

// WAV and RF64: little-endian chunks; RF64 keeps the form's and the data chunk's 64-bit sizes
// in the ds64 chunk. A writer that cannot go back leaves a placeholder there: all ones, the
// largest signed value, or, as ffmpeg does, zeros, though no form is 0 bytes long.
std::optional<AudioDataChunk> WaveDataChunk(ChunkFile& file, bool sizesInDs64)
{
  std::optional<std::uint64_t> ds64Lengths;
  std::uint64_t ds64FormBytes = 0;
  std::uint64_t ds64DataBytes = 0;
  std::uint64_t blockAlign = 0;
  return FindInChunks(file, false, [&](const Chunk& chunk) -> std::optional<AudioDataChunk> {
    std::array<unsigned char, 16> fields{};
    const bool ds64 = sizesInDs64 && chunk.is("ds64");
    if (ds64 && chunk.size >= 16 && file.read(chunk.body, fields.data(), 16))
    {
      ds64Lengths = chunk.body;
      ds64FormBytes = Number(fields.data(), 8, false);
      ds64DataBytes = Number(fields.data() + 8, 8, false);
    }
    if (chunk.is("fmt ") && chunk.size >= 14 && file.read(chunk.body, fields.data(), 14))
      blockAlign = Number(fields.data() + 12, 2, false);
    if (!chunk.is("data"))
      return std::nullopt;
    if (sizesInDs64 && chunk.size == kUnknown32 && ds64Lengths)
    {
      const bool unknown = ds64DataBytes == kUnknown64 || ds64DataBytes == kUnknownSigned64 ||
                           (ds64DataBytes == 0 && ds64FormBytes == 0);
      return AudioDataChunk{chunk.body, unknown ? std::nullopt : std::optional(ds64DataBytes),
                            std::nullopt, true, ds64Lengths};
    }
    const bool unknown =
      chunk.size == kUnknown32 || IsSoxLength(chunk.size, kSoxWaveBytes, blockAlign);
    return AudioDataChunk{chunk.body, unknown ? std::nullopt : std::optional(chunk.size),
                          std::nullopt, sizesInDs64, ds64Lengths};
  });
}

// W64: chunks named by GUID after a 40-byte form, each aligned to 8 bytes.
std::optional<AudioDataChunk> W64DataChunk(ChunkFile& file)
{
  for (std::uint64_t position = kW64FormBytes; file.holds(position, kW64HeaderBytes);)
  {
    std::array<unsigned char, kW64HeaderBytes> header{};
    if (!file.read(position, header.data(), header.size()))
      return std::nullopt;
    const std::uint64_t size = Number(header.data() + 16, 8, false);
    if (size < kW64HeaderBytes)
      return std::nullopt;
    if (std::memcmp(header.data(), kW64Data.data(), kW64Data.size()) == 0)
    {
      const bool unknown = size == kUnknown64 || size == kUnknownSigned64;
      return AudioDataChunk{position + kW64HeaderBytes,
                            unknown ? std::nullopt : std::optional(size - kW64HeaderBytes),
                            std::nullopt};
    }
    if (!file.holds(position, size))
      return std::nullopt;
    position += (size + 7) / 8 * 8;
  }
  return std::nullopt;
}

// AIFF and AIFF-C: big-endian chunks. COMM tells the frames and their size; the sound data
// follows SSND's offset and block size, and starts `offset` bytes later.
std::optional<AudioDataChunk> AiffDataChunk(ChunkFile& file)
{
  std::optional<std::uint64_t> commFrames;
  std::uint64_t frameBytes = 0;
  return FindInChunks(file, true, [&](const Chunk& chunk) -> std::optional<AudioDataChunk> {
    std::array<unsigned char, 8> fields{};
    if (chunk.is("COMM") && chunk.size >= fields.size() && file.read(chunk.body, fields.data(), 8))
    {
      commFrames = Number(fields.data() + 2, 4, true);
      frameBytes = Number(fields.data(), 2, true) * ((Number(fields.data() + 6, 2, true) + 7) / 8);
    }
    if (!chunk.is("SSND") || chunk.size < fields.size() ||
        !file.read(chunk.body, fields.data(), fields.size()))
      return std::nullopt;
    const std::uint64_t skip = fields.size() + Number(fields.data(), 4, true);
    const std::uint64_t bytes = chunk.size >= skip ? chunk.size - skip : 0;
    const bool unknownBytes =
      chunk.size == kUnknown32 || IsSoxLength(bytes, kSoxAiffBytes, frameBytes);
    const bool unknownFrames =
      commFrames == kUnknown32 || (frameBytes > 0 && commFrames == kSoxAiffBytes / frameBytes);
    return AudioDataChunk{chunk.body + skip, unknownBytes ? std::nullopt : std::optional(bytes),
                          unknownFrames ? std::nullopt : commFrames};
  });
}
} // namespace

std::optional<AudioDataChunk> ReadAudioDataChunk(const std::string& path)
{
  ChunkFile file(path);
  std::array<unsigned char, 16> form{};
  if (!file.read(0, form.data(), form.size()))
    return std::nullopt;
  const unsigned char* kind = form.data() + 8;
  if ((Is(form.data(), "RF64") || Is(form.data(), "BW64")) && Is(kind, "WAVE"))
    return WaveDataChunk(file, true);
  if (Is(form.data(), "RIFF") && Is(kind, "WAVE"))
    return WaveDataChunk(file, false);
  if (Is(form.data(), "FORM") && (Is(kind, "AIFF") || Is(kind, "AIFC")))
    return AiffDataChunk(file);
  if (std::memcmp(form.data(), kW64Riff.data(), kW64Riff.size()) == 0)
    return W64DataChunk(file);
  return std::nullopt;
}
