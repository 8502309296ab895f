#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a WAV, RF64 or AIFF file's audio starts and how many bytes of it its header claims. A
// reader shortens an audio chunk that runs past the end of the file to what is there, so a
// cut-off file reads as a whole one; this is how to tell.
struct AudioDataChunk
{
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

// nullopt when the file is none of these or its audio chunk is not found.
std::optional<AudioDataChunk> ReadAudioDataChunk(const std::string& path);
