/*
 * Appends raw bytes to the chunk and copies them back out from a position the caller names,
 * refusing any read that would run past the end.
 */
#include "platform/byte_chunk.h"

namespace iplug
{

void IByteChunk::PutBytes(const void* data, std::size_t size)
{
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  mBytes.insert(mBytes.end(), bytes, bytes + size);
}

int IByteChunk::GetBytes(void* data, std::size_t size, int startPos) const
{
  // Comparing size with the bytes left means a read that ends exactly at the end passes: 4 bytes
  // from position 6 of 10 returns 10, and on failure data is untouched.
  if (startPos < 0 || static_cast<std::size_t>(startPos) > mBytes.size() ||
      size > mBytes.size() - static_cast<std::size_t>(startPos))
    return -1;
  std::memcpy(data, mBytes.data() + startPos, size);
  return startPos + static_cast<int>(size);
}

} // namespace iplug
