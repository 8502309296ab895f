#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>

// A WAV (or RF64) file written byte by byte, so that its header can claim any length: it holds
// `heldBytes` of PCM audio (a 440 Hz tone at half scale, 48 kHz) and its data chunk claims
// `claimedBytes`. In an RF64 file the claim is made in the ds64 chunk, or a placeholder is left
// there as by a writer streaming into a pipe. Before the audio come `emptyChunks` chunks of no
// bytes and a LIST chunk of `listBytes` (with its pad byte when odd), or one naming the software
// that wrote the file.
struct ForgedWave
{
  bool rf64 = false;
  int bitsPerSample = 16;
  int channels = 1;
  std::uint64_t claimedBytes = 0;
  std::uint64_t heldBytes = 0;
  int emptyChunks = 0;
  std::uint64_t listBytes = 0;
  // RF64: the value left in all of the ds64 chunk's lengths in place of the claim.
  std::optional<std::uint64_t> ds64Placeholder = std::nullopt;
  bool ds64 = true;     // false: an RF64 whose ds64 chunk is missing, a JUNK chunk in its place
  std::string software = ""; // the LIST chunk's INFO ISFT text, as ffmpeg tags a file

  void write(const std::string& path) const
  {
    std::ofstream file(path, std::ios::binary);
    const auto put = [&](std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i)
        file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const int blockAlign = channels * bitsPerSample / 8;
    const std::uint64_t softwareBytes = (software.size() + 2) / 2 * 2; // with its NUL, even
    const std::uint64_t listContentBytes = software.empty() ? listBytes : 12 + softwareBytes;
    const std::uint64_t listChunkBytes =
      listContentBytes > 0 ? 8 + listContentBytes + (listContentBytes & 1) : 0;
    const std::uint64_t riffBytes = 4 + (rf64 ? 8 + 28 : 0) + 8 + 16 +
                                    8 * static_cast<std::uint64_t>(emptyChunks) +
                                    listChunkBytes + 8 + claimedBytes;
    file << (rf64 ? "RF64" : "RIFF");
    put(rf64 ? 0xFFFFFFFFu : riffBytes, 4);
    file << "WAVE";
    if (rf64)
    {
      file << (ds64 ? "ds64" : "JUNK");
      put(28, 4);
      put(ds64Placeholder.value_or(riffBytes), 8);
      put(ds64Placeholder.value_or(claimedBytes), 8);
      put(ds64Placeholder.value_or(claimedBytes / static_cast<std::uint64_t>(blockAlign)), 8);
      put(0, 4);
    }
    file << "fmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(static_cast<std::uint64_t>(channels), 2);
    put(48000, 4);
    put(48000u * static_cast<std::uint64_t>(blockAlign), 4);
    put(static_cast<std::uint64_t>(blockAlign), 2);
    put(static_cast<std::uint64_t>(bitsPerSample), 2);
    for (int i = 0; i < emptyChunks; ++i)
    {
      file << "junk";
      put(0, 4);
    }
    if (!software.empty())
    {
      file << "LIST";
      put(listContentBytes, 4);
      file << "INFOISFT";
      put(software.size() + 1, 4);
      file << software;
      for (std::uint64_t i = software.size(); i < softwareBytes; ++i)
        file.put('\0');
    }
    else if (listBytes > 0)
    {
      file << "LIST";
      put(listBytes, 4);
      for (std::uint64_t i = 0; i < listBytes + (listBytes & 1); ++i)
        file.put(i < 4 ? "INFO"[i] : '\0');
    }
    file << "data";
    put(rf64 ? 0xFFFFFFFFu : claimedBytes, 4);
    const int sampleBytes = bitsPerSample / 8;
    for (std::uint64_t byte = 0; byte < heldBytes;)
    {
      const std::uint64_t frame = byte / static_cast<std::uint64_t>(blockAlign);
      const double value =
        0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 48000.0);
      // 8-bit WAV samples are unsigned, the wider ones signed.
      const auto sample = sampleBytes == 1
                            ? static_cast<std::uint64_t>(128 + static_cast<int>(127 * value))
                            : static_cast<std::uint64_t>(static_cast<std::int64_t>(
                                value * static_cast<double>((1LL << (bitsPerSample - 1)) - 1)));
      for (int i = 0; i < sampleBytes && byte < heldBytes; ++i, ++byte)
        file.put(static_cast<char>((sample >> (8 * i)) & 0xFF));
    }
  }
};
