/*
 * Implements IBStream over a byte vector with one position shared by reads, writes and seeks.
 * Writes overwrite from the position and grow the vector; reads copy up to the end or to the read
 * limit set by failReadsAt.
 */
#include "host/hosting/memory_stream.h"

#include <algorithm>
#include <cstring>

using vst3::Entry;

const v3_bstream_cpp MemoryStream::kTable = {
    vst3::UnknownEntries<MemoryStream>(),
    {Entry<&MemoryStream::read>::Call, Entry<&MemoryStream::write>::Call,
     Entry<&MemoryStream::seek>::Call, Entry<&MemoryStream::tell>::Call},
};

vst3::tresult MemoryStream::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_bstream_iid, &mFace}});
}

vst3::tresult MemoryStream::read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead)
{
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
    return vst3::kInvalidArgument;
  if (numBytesRead)
    *numBytesRead = 0;
  // Reaching the limit with bytes asked for is an error; a zero-byte read still succeeds there.
  if (mPosition >= mReadLimit && numBytes > 0)
    return vst3::kInternalError;
  // With 10 bytes, a limit of 6 and position 4, a 5-byte read gets 2 bytes and succeeds; the next
  // one fails.
  const std::size_t end = std::min(mBytes.size(), mReadLimit);
  // A position sought past the end leaves nothing available, so the read returns 0 bytes.
  const std::size_t available = end - std::min(mPosition, end);
  const std::size_t count = std::min(static_cast<std::size_t>(numBytes), available);
  if (count > 0)
    std::memcpy(buffer, mBytes.data() + mPosition, count);
  mPosition += count;
  if (numBytesRead)
    *numBytesRead = static_cast<std::int32_t>(count);
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, std::int32_t numBytes,
                                  std::int32_t* numBytesWritten)
{
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
    return vst3::kInvalidArgument;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const std::size_t end = mPosition + static_cast<std::size_t>(numBytes);
  // A write past the end, after seeking there, zero-fills the gap through the resize.
  if (end > mBytes.size())
    mBytes.resize(end);
  std::copy(bytes, bytes + numBytes, mBytes.begin() + static_cast<std::ptrdiff_t>(mPosition));
  mPosition = end;
  if (numBytesWritten)
    *numBytesWritten = numBytes;
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(std::int64_t position, std::int32_t mode, std::int64_t* result)
{
  std::int64_t base = 0;
  switch (mode)
  {
  case V3_SEEK_SET: base = 0; break;
  case V3_SEEK_CUR: base = static_cast<std::int64_t>(mPosition); break;
  case V3_SEEK_END: base = static_cast<std::int64_t>(mBytes.size()); break;
  default: return vst3::kInvalidArgument;
  }
  // Only a negative result is refused: on 10 bytes, SEEK_END with -4 gives 6 and -11 fails; going
  // past the end is allowed.
  if (position < -base)
    return vst3::kInvalidArgument;
  mPosition = static_cast<std::size_t>(base + position);
  if (result)
    *result = static_cast<std::int64_t>(mPosition);
  return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(std::int64_t* position)
{
  if (!position)
    return vst3::kInvalidArgument;
  *position = static_cast<std::int64_t>(mPosition);
  return vst3::kResultOk;
}
