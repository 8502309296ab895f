// The entry points of the BrimelStavemark.vst3 module.

#include <cstdio>
#include <string_view>

#include "config/build_identity.h"
#include "group/group_registry.h"
#include "platform/vst3/factory.h"
#include "platform/vst3/instance.h"
#include "plugin/brimel_stavemark.h"

#ifdef _WIN32
#define STAVEMARK_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define STAVEMARK_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace
{

template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
  std::snprintf(field, N, "%.*s", static_cast<int>(text.size()), text.data());
}

v3_funknown** CreateInstance(void* /*context*/)
{
  return (new vst3::Vst3Instance(MakePlug(iplug::InstanceInfo{})))->Unknown();
}

const vst3::FactoryDefinition& Definition()
{
  static const vst3::FactoryDefinition definition = [] {
    vst3::FactoryDefinition d;
    CopyText(d.factoryInfo.vendor, kMfrName);
    CopyText(d.factoryInfo.url, kVst3Class.url);
    CopyText(d.factoryInfo.email, kVst3Class.email);
    d.factoryInfo.flags = kVst3Class.factoryFlags;
    const auto& words = kVst3Class.classId;
    const vst3::ClassId id = vst3::MakeClassId(words[0], words[1], words[2], words[3]);
    std::copy(std::begin(id.bytes), std::end(id.bytes), d.classInfo.class_id);
    d.classInfo.cardinality = kVst3Class.cardinality;
    CopyText(d.classInfo.category, kVst3Class.category);
    CopyText(d.classInfo.name, kPluginName);
    d.classInfo.class_flags = kVst3Class.classFlags;
    CopyText(d.classInfo.sub_categories, kVst3Class.subCategories);
    CopyText(d.classInfo.version, kVst3Class.version);
    CopyText(d.classInfo.sdk_version, kVst3Class.sdkVersion);
    d.createInstance = &CreateInstance;
    return d;
  }();
  return definition;
}

} // namespace

STAVEMARK_VST3_EXPORT v3_plugin_factory** GetPluginFactory()
{
  try
  {
    return vst3::AcquirePluginFactory(Definition());
  }
  catch (...)
  {
    return nullptr;
  }
}

// The module's life in the host: nothing to set up; at its exit the group registry goes, so a
// host that loads and unloads the module many times keeps nothing of it. An instance the host
// left alive keeps the registry.
#ifdef _WIN32
STAVEMARK_VST3_EXPORT bool InitDll()
{
  return true;
}

STAVEMARK_VST3_EXPORT bool ExitDll()
{
  GroupRegistry::releaseIfUnused();
  return true;
}
#else
STAVEMARK_VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/)
{
  return true;
}

STAVEMARK_VST3_EXPORT bool ModuleExit()
{
  GroupRegistry::releaseIfUnused();
  return true;
}
#endif
