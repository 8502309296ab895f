#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst3/api.h"

namespace vst3
{

// A class id from four 32-bit words in the COM-compatible byte order: the first word and the
// two halves of the second little-endian, the last two words big-endian.
constexpr ClassID MakeInlineClassID(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3,
                                    std::uint32_t l4)
{
  auto byte = [](std::uint32_t word, int shift) {
    return static_cast<std::uint8_t>((word >> shift) & 0xFF);
  };
  return ClassID{{byte(l1, 0), byte(l1, 8), byte(l1, 16), byte(l1, 24),
                  byte(l2, 16), byte(l2, 24), byte(l2, 0), byte(l2, 8),
                  byte(l3, 24), byte(l3, 16), byte(l3, 8), byte(l3, 0),
                  byte(l4, 24), byte(l4, 16), byte(l4, 8), byte(l4, 0)}};
}

// What a module's factory offers: its own record and one class with its creation function.
// The creation function may throw; the factory turns that into a failure result.
struct FactoryDefinition
{
  PFactoryInfo factoryInfo;
  PClassInfo2 classInfo;
  IAudioProcessor* (*createInstance)(void* context) = nullptr;
  void* context = nullptr;
};

// The process-wide factory over definition, created on the first call and kept for the life
// of the process; every call adds a reference and returns the same object.
IPluginFactory* AcquirePluginFactory(const FactoryDefinition& definition);

} // namespace vst3
