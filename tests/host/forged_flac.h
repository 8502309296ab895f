#pragma once

#include <sndfile.h>

#include <fstream>
#include <string>
#include <vector>

// A FLAC of 4800 frames whose stream info claims 2^36-1.
inline void WriteForgedFlac(const std::string& path)
{
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  const std::vector<float> frames(4800, 0.25f);
  sf_writef_float(file, frames.data(), 4800);
  sf_close(file);
  // "fLaC", a block header, then the stream info, where the 36-bit total sample count fills
  // the low nibble of byte 21 and bytes 22 to 25.
  std::fstream forged(path, std::ios::in | std::ios::out | std::ios::binary);
  forged.seekg(21);
  const int byte = forged.get();
  forged.seekp(21);
  forged.put(static_cast<char>(byte | 0x0F));
  for (int i = 0; i < 4; ++i)
    forged.put(static_cast<char>(0xFF));
}
