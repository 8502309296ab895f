#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a WAV, RF64, W64 or AIFF file's audio starts and what its header claims of it. A reader
// shortens an audio chunk that runs past the end of the file to what is there, so a cut-off file
// reads as a whole one; this is how to tell. A writer that cannot go back to finish its header
// (one writing into a pipe, a recording stopped by a crash) leaves a placeholder in place of a
// length, which the readers take as "to the end of the file"; so does this.
struct AudioDataChunk
{
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> bytes;  // the audio's length; none for a placeholder
  std::optional<std::uint64_t> frames; // an AIFF's frame count (COMM); none for a placeholder
  bool rf64 = false;                   // an RF64, whose lengths its ds64 chunk holds
  std::optional<std::uint64_t> ds64Lengths = std::nullopt; // where its ds64 chunk keeps them
};

// nullopt when the file is none of these or its audio chunk is not found.
std::optional<AudioDataChunk> ReadAudioDataChunk(const std::string& path);
