#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A writer that writes into a pipe cannot go back to fill in the lengths once it knows them, so
// it leaves placeholders: ffmpeg puts 0xFFFFFFFF in a WAV's RIFF and data sizes, 0 in an AIFF's
// FORM size, COMM frame count and SSND size, and all ones in a W64's riff size with INT64_MAX
// in its data size; sox puts in the most whole frames below 0x7FFFF000 bytes (WAV) or
// 0x7F000000 bytes (AIFF), with the form sizes to match.
enum class PipeWriter
{
  kFfmpeg,
  kSox,
};

// Rewrites the lengths in the header of a finished WAV, AIFF or W64 file as `writer` leaves them
// (sox cannot write a W64 into a pipe).
inline void LeaveLengthsAsWrittenIntoAPipe(const std::string& path, PipeWriter writer)
{
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto get = [&](std::size_t at, int count, bool bigEndian) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 8) | bytes[at + static_cast<std::size_t>(bigEndian ? i : count - 1 - i)];
    return value;
  };
  const auto put = [&](std::size_t at, std::uint64_t value, int count, bool bigEndian) {
    for (int i = 0; i < count; ++i)
      bytes[at + static_cast<std::size_t>(bigEndian ? count - 1 - i : i)] =
        static_cast<unsigned char>(value >> (8 * i));
  };
  // The offset of the first chunk named `id`, in a form of 4-byte names.
  const auto find = [&](const char* id, bool bigEndian) {
    std::size_t at = 12;
    while (std::memcmp(&bytes[at], id, 4) != 0)
    {
      const std::uint64_t size = get(at + 4, 4, bigEndian);
      at += 8 + size + (size & 1);
    }
    return at;
  };

  if (std::memcmp(bytes.data(), "RIFF", 4) == 0)
  {
    const std::size_t data = find("data", false);
    const std::uint64_t blockAlign = get(find("fmt ", false) + 8 + 12, 2, false);
    const std::uint64_t dataBytes =
      writer == PipeWriter::kFfmpeg ? 0xFFFFFFFF : 0x7FFFF000 / blockAlign * blockAlign;
    put(data + 4, dataBytes, 4, false);
    put(4, writer == PipeWriter::kFfmpeg ? 0xFFFFFFFF : dataBytes + data, 4, false);
  }
  else if (std::memcmp(bytes.data(), "FORM", 4) == 0)
  {
    const std::size_t comm = find("COMM", true);
    const std::size_t ssnd = find("SSND", true);
    const std::uint64_t frameBytes = get(comm + 8, 2, true) * ((get(comm + 14, 2, true) + 7) / 8);
    const std::uint64_t frames = writer == PipeWriter::kFfmpeg ? 0 : 0x7F000000 / frameBytes;
    const std::uint64_t ssndBytes = writer == PipeWriter::kFfmpeg ? 0 : 8 + frames * frameBytes;
    put(comm + 10, frames, 4, true);
    put(ssnd + 4, ssndBytes, 4, true);
    put(4, writer == PipeWriter::kFfmpeg ? 0 : ssndBytes + ssnd, 4, true);
  }
  else // W64, as ffmpeg leaves it: 16-byte names, 64-bit sizes that count the chunk headers
  {
    std::size_t at = 40;
    while (std::memcmp(&bytes[at], "data", 4) != 0)
      at += (get(at + 16, 8, false) + 7) / 8 * 8;
    put(16, 0xFFFFFFFFFFFFFFFF, 8, false);
    put(at + 16, 0x7FFFFFFFFFFFFFFF, 8, false);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
