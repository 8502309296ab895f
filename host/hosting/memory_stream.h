#pragma once

#include "platform/vst3/interface_entry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The byte stream (IBStream) the host hands to an instance for its state and its status
// record: written at its position, read from it. The host owns it; the instance's references
// are only counted.
class MemoryStream
{
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  v3_bstream** Interface() { return vst3::InterfacePointer<v3_bstream>(mFace); }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }
  vst3::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead);
  vst3::tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten);
  vst3::tresult seek(std::int64_t position, std::int32_t mode, std::int64_t* result);
  vst3::tresult tell(std::int64_t* position);

  // From now on reads stop at byte `position` with an error, as from a disk that fails there.
  void failReadsAt(std::size_t position) { mReadLimit = position; }

  const std::vector<std::uint8_t>& bytes() const { return mBytes; }
  std::string text() const { return {mBytes.begin(), mBytes.end()}; }

private:
  vst3::Face<MemoryStream> mFace{&kTable, this};
  std::vector<std::uint8_t> mBytes;
  std::size_t mPosition = 0;
  std::size_t mReadLimit = SIZE_MAX;
  std::atomic<std::uint32_t> mReferences{1};

  static const v3_bstream_cpp kTable;
};
