#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a WAV or RF64 file's audio starts and how many bytes of it its header claims. A reader
// shortens a data chunk that runs past the end of the file to what is there, so a cut-off file
// reads as a whole one; this is how to tell.
struct WaveDataChunk
{
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// nullopt when the file is not a RIFF, RF64 or BW64 WAVE file or no data chunk is found.
std::optional<WaveDataChunk> ReadWaveDataChunk(const std::string& path);
