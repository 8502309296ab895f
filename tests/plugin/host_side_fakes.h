#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/vst3/api.h"

// What a VST 3 host hands to an instance, kept in memory for tests.

// The byte stream for an instance's state: written to the end, read from the start.
class MemoryStream final : public vst3::IBStream
{
public:
  vst3::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override
  {
    const std::int32_t count =
      std::min<std::int32_t>(numBytes, static_cast<std::int32_t>(bytes.size() - position));
    std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(count));
    position += static_cast<std::size_t>(count);
    if (numBytesRead)
      *numBytesRead = count;
    return vst3::kResultOk;
  }
  vst3::tresult write(const void* buffer, std::int32_t numBytes, std::int32_t* written) override
  {
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), data, data + numBytes);
    if (written)
      *written = numBytes;
    return vst3::kResultOk;
  }

  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

// The channel context of a track: its name, or none when the host has no name to give.
class TrackName final : public vst3::IAttributeList
{
public:
  explicit TrackName(std::optional<std::string> name) : mName(std::move(name)) {}
  vst3::tresult getString(const char* id, char* utf8, std::uint32_t size) override
  {
    if (!mName || std::strcmp(id, vst3::kChannelNameKey) != 0)
      return vst3::kResultFalse;
    std::snprintf(utf8, size, "%s", mName->c_str());
    return vst3::kResultOk;
  }

private:
  std::optional<std::string> mName;
};
