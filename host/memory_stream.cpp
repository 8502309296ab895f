/*
 * Keeps the stream's bytes in memory. Reads advance a position from the start, and writes always
 * append at the end, whatever the read position.
 */
#include "host/memory_stream.h"

#include <algorithm>
#include <cstring>

vst3::tresult MemoryStream::read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead)
{
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
    return vst3::kInvalidArgument;
  // Reading past the end is not an error. With 10 bytes held and the position at 8, asking for 5
  // gives 2 and leaves the position at 10; later reads give 0.
  const std::size_t count =
    std::min(static_cast<std::size_t>(numBytes), mBytes.size() - mReadPosition);
  if (count > 0)
    std::memcpy(buffer, mBytes.data() + mReadPosition, count);
  mReadPosition += count;
  if (numBytesRead)
    *numBytesRead = static_cast<std::int32_t>(count);
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(const void* buffer, std::int32_t numBytes,
                                  std::int32_t* numBytesWritten)
{
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
    return vst3::kInvalidArgument;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  mBytes.insert(mBytes.end(), bytes, bytes + numBytes);
  if (numBytesWritten)
    *numBytesWritten = numBytes;
  return vst3::kResultOk;
}
