/*
 * Gives libsndfile a read-only view of a file through its virtual I/O callbacks, each of which
 * receives the AmendedFile as `self`. Seek and Tell keep a logical position of their own. Read
 * fetches the real bytes at that position and then overwrites any that fall under a recorded
 * amendment.
 */
#include "host/tracks/amended_file.h"

#include "host/system/system_calls.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

AmendedFile::AmendedFile(const std::string& path) : mFile(PathFromUTF8(path), std::ios::binary)
{
  std::error_code error;
  mBytes = std::filesystem::file_size(PathFromUTF8(path), error);
  // A size that cannot be found is reported to the library as an empty file.
  if (error)
    mBytes = 0;
}

void AmendedFile::amend(std::uint64_t offset, std::uint64_t value, int count)
{
  // Byte i of `value`, lowest first: 0x1234 with count 2 shows 0x34 at offset and 0x12 at
  // offset+1.
  for (int i = 0; i < count; ++i)
    mAmendments.emplace_back(offset + static_cast<std::uint64_t>(i),
                             static_cast<unsigned char>(value >> (8 * i)));
}

SNDFILE* AmendedFile::open(SF_INFO& info)
{
  SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
  return sf_open_virtual(&io, SFM_READ, &info, this);
}

sf_count_t AmendedFile::Length(void* self)
{
  return static_cast<sf_count_t>(static_cast<AmendedFile*>(self)->mBytes);
}

sf_count_t AmendedFile::Seek(sf_count_t offset, int whence, void* self)
{
  auto& file = *static_cast<AmendedFile*>(self);
  const auto base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? static_cast<sf_count_t>(file.mPosition)
                                         : static_cast<sf_count_t>(file.mBytes);
  // A target before the start fails with -1 and leaves the position unchanged.
  if (base + offset < 0)
    return -1;
  file.mPosition = static_cast<std::uint64_t>(base + offset);
  return static_cast<sf_count_t>(file.mPosition);
}

sf_count_t AmendedFile::Read(void* into, sf_count_t count, void* self)
{
  auto& file = *static_cast<AmendedFile*>(self);
  // A short read at the end sets eof, which would make later seeks and reads fail until it is
  // cleared.
  file.mFile.clear();
  file.mFile.seekg(static_cast<std::streamoff>(file.mPosition));
  file.mFile.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
  const auto read = static_cast<std::uint64_t>(file.mFile.gcount());
  // Only bytes actually read are patched; where two amendments share an offset, the later one
  // wins.
  for (const auto& [offset, byte] : file.mAmendments)
    if (offset >= file.mPosition && offset < file.mPosition + read)
      static_cast<unsigned char*>(into)[offset - file.mPosition] = byte;
  file.mPosition += read;
  return static_cast<sf_count_t>(read);
}

sf_count_t AmendedFile::Write(const void*, sf_count_t, void*)
{
  return 0;
}

sf_count_t AmendedFile::Tell(void* self)
{
  return static_cast<sf_count_t>(static_cast<AmendedFile*>(self)->mPosition);
}
