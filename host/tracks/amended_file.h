#pragma once

#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A file as the audio library reads it through its virtual I/O, with some bytes of its header
// shown amended: a header whose lengths a writer left as placeholders is shown with the lengths
// they stand for. It must outlive the SNDFILE opened on it.
class AmendedFile
{
public:
  explicit AmendedFile(const std::string& path);
  AmendedFile(const AmendedFile&) = delete;
  AmendedFile& operator=(const AmendedFile&) = delete;

  std::uint64_t bytes() const { return mBytes; }

  // Shows `value` as `count` little-endian bytes from `offset` in place of the file's own.
  void amend(std::uint64_t offset, std::uint64_t value, int count);

  // The library's reader on it; null when it cannot be opened (sf_strerror(nullptr) says why).
  SNDFILE* open(SF_INFO& info);

private:
  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t Read(void* into, sf_count_t count, void* self);
  static sf_count_t Write(const void* from, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  std::ifstream mFile;
  std::uint64_t mBytes = 0;
  std::uint64_t mPosition = 0;
  std::vector<std::pair<std::uint64_t, unsigned char>> mAmendments; // offset, byte shown
};
