#pragma once

#include "platform/vst3/api.h"

#include <cstdint>
#include <string>
#include <vector>

// The byte stream the host hands to an instance for its state and its status record.
class MemoryStream final : public vst3::IBStream
{
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

  vst3::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override;
  vst3::tresult write(const void* buffer, std::int32_t numBytes,
                      std::int32_t* numBytesWritten) override;

  const std::vector<std::uint8_t>& bytes() const { return mBytes; }
  std::string text() const { return {mBytes.begin(), mBytes.end()}; }

private:
  std::vector<std::uint8_t> mBytes;
  std::size_t mReadPosition = 0;
};
