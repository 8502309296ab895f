#pragma once

#include "platform/vst3/interfaces.h"

namespace vst3
{

// What a module's factory offers: its own record and one class with its creation function.
// The creation function returns the new object's FUnknown with one reference, or throws; the
// factory turns a throw into a failure result.
struct FactoryDefinition
{
  v3_factory_info factoryInfo{};
  v3_class_info_2 classInfo{};
  v3_funknown** (*createInstance)(void* context) = nullptr;
  void* context = nullptr;
};

// The process-wide factory over definition (IPluginFactory, 2 and 3), created on the first
// call and kept for the life of the process; every call adds a reference and returns the same
// object.
v3_plugin_factory** AcquirePluginFactory(const FactoryDefinition& definition);

} // namespace vst3
