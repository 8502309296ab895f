#include "host/audio_data_chunk.h"

#include <array>
#include <cstring>
#include <fstream>

namespace
{
// Past this many chunks before the audio a file is not worth reading further.
constexpr int kMostChunks = 4096;
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

std::uint64_t Number(const unsigned char* bytes, int count, bool bigEndian)
{
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
  return value;
}

bool ReadBytes(std::ifstream& file, std::uint64_t offset, unsigned char* into, std::size_t count)
{
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
  return file.gcount() == static_cast<std::streamsize>(count);
}

bool Is(const unsigned char* bytes, const char* id)
{
  return std::memcmp(bytes, id, 4) == 0;
}
} // namespace

std::optional<AudioDataChunk> ReadAudioDataChunk(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::array<unsigned char, 12> form{};
  if (!ReadBytes(file, 0, form.data(), form.size()))
    return std::nullopt;
  // WAV and RF64 are little-endian with a "data" chunk; AIFF is big-endian with "SSND".
  const unsigned char* kind = form.data() + 8;
  const bool sizesInDs64 = (Is(form.data(), "RF64") || Is(form.data(), "BW64")) && Is(kind, "WAVE");
  const bool wave = sizesInDs64 || (Is(form.data(), "RIFF") && Is(kind, "WAVE"));
  const bool aiff = Is(form.data(), "FORM") && (Is(kind, "AIFF") || Is(kind, "AIFC"));
  if (!wave && !aiff)
    return std::nullopt;

  // RF64 keeps the data chunk's 64-bit size in the ds64 chunk, after the RIFF size.
  std::optional<std::uint64_t> ds64DataBytes;
  std::uint64_t position = form.size();
  for (int chunk = 0; chunk < kMostChunks; ++chunk)
  {
    std::array<unsigned char, 8> header{};
    if (!ReadBytes(file, position, header.data(), header.size()))
      return std::nullopt;
    const std::uint64_t size = Number(header.data() + 4, 4, aiff);
    const std::uint64_t body = position + header.size();
    if (sizesInDs64 && Is(header.data(), "ds64"))
    {
      std::array<unsigned char, 16> sizes{};
      if (size >= sizes.size() && ReadBytes(file, body, sizes.data(), sizes.size()))
        ds64DataBytes = Number(sizes.data() + 8, 8, false);
    }
    if (wave && Is(header.data(), "data"))
    {
      const bool sizeInDs64 = sizesInDs64 && size == kSizeInDs64 && ds64DataBytes;
      return AudioDataChunk{body, sizeInDs64 ? *ds64DataBytes : size};
    }
    if (aiff && Is(header.data(), "SSND"))
    {
      // The sound data follows an offset and a block size, and starts `offset` bytes later.
      std::array<unsigned char, 8> lead{};
      if (size < lead.size() || !ReadBytes(file, body, lead.data(), lead.size()))
        return std::nullopt;
      const std::uint64_t skip = lead.size() + Number(lead.data(), 4, true);
      return AudioDataChunk{body + skip, size >= skip ? size - skip : 0};
    }
    position = body + size + (size & 1);
  }
  return std::nullopt;
}
