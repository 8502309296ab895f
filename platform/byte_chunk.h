#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug
{

static_assert(std::endian::native == std::endian::little,
              "chunks hold little-endian values; this build stores them as the machine does");

// A growable byte buffer for state chunks. Values go in and come out as their little-endian
// bytes; readers name the position they read from and get the position after it back.
class IByteChunk
{
public:
  template <typename T>
  void Put(const T& value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    PutBytes(&value, sizeof(T));
  }

  // Reads a T at startPos into value; returns the position after it, or -1 when the chunk
  // is too short (value is then left as it was).
  template <typename T>
  int Get(T& value, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(&value, sizeof(T), startPos);
  }

  void PutBytes(const void* data, std::size_t size);
  int GetBytes(void* data, std::size_t size, int startPos) const;

  const std::uint8_t* GetData() const { return mBytes.data(); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  void Clear() { mBytes.clear(); }

private:
  std::vector<std::uint8_t> mBytes;
};

} // namespace iplug
