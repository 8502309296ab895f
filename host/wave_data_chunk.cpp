/*
 * Finds the data chunk of a RIFF, RF64 or BW64 WAVE file by walking the chunk headers that follow
 * the 12-byte RIFF header. Each header's 4-byte id and little-endian 32-bit size give the position
 * of the next header. In RF64 and BW64 files, a ds64 chunk met on the way supplies the 64-bit size
 * that is used when the data chunk's own size field holds kSizeInDs64. The search stops at the
 * first short read or after kMostChunks chunks.
 */
#include "host/wave_data_chunk.h"

#include <array>
#include <cstring>
#include <fstream>

namespace
{
// Past this many chunks before the data a file is not worth reading further.
constexpr int kMostChunks = 4096;
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

std::uint64_t LittleEndian(const unsigned char* bytes, int count)
{
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | bytes[i];
  return value;
}

bool ReadBytes(std::ifstream& file, std::uint64_t offset, unsigned char* into, std::size_t count)
{
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
  return file.gcount() == static_cast<std::streamsize>(count);
}
} // namespace

std::optional<WaveDataChunk> ReadWaveDataChunk(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  std::array<unsigned char, 12> riff{};
  if (!ReadBytes(file, 0, riff.data(), riff.size()) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  const bool sizesInDs64 =
    std::memcmp(riff.data(), "RF64", 4) == 0 || std::memcmp(riff.data(), "BW64", 4) == 0;
  if (!sizesInDs64 && std::memcmp(riff.data(), "RIFF", 4) != 0)
    return std::nullopt;

  // RF64 keeps the data chunk's 64-bit size in the ds64 chunk, after the RIFF size.
  std::optional<std::uint64_t> ds64DataBytes;
  std::uint64_t position = riff.size();
  for (int chunk = 0; chunk < kMostChunks; ++chunk)
  {
    std::array<unsigned char, 8> header{};
    if (!ReadBytes(file, position, header.data(), header.size()))
      return std::nullopt;
    const std::uint64_t size = LittleEndian(header.data() + 4, 4);
    const std::uint64_t body = position + header.size();
    if (sizesInDs64 && std::memcmp(header.data(), "ds64", 4) == 0)
    {
      std::array<unsigned char, 16> sizes{};
      if (size >= sizes.size() && ReadBytes(file, body, sizes.data(), sizes.size()))
        ds64DataBytes = LittleEndian(sizes.data() + 8, 8);
    }
    if (std::memcmp(header.data(), "data", 4) == 0)
      return WaveDataChunk{body, sizesInDs64 && size == kSizeInDs64 && ds64DataBytes ? *ds64DataBytes : size};
    // Chunk bodies are padded to an even length, so a 7-byte chunk whose header is at 12 puts the
    // next header at 12 + 8 + 7 + 1 = 28.
    position = body + size + (size & 1);
  }
  return std::nullopt;
}
