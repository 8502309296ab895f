// The entry points of the BrimelStavemark.vst3 module.

#include <cstdio>
#include <string_view>

#include "config/build_identity.h"
#include "platform/vst3/api.h"
#include "platform/vst3/factory.h"
#include "platform/vst3/instance.h"
#include "plugin/brimel_stavemark.h"

namespace
{

template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
  std::snprintf(field, N, "%.*s", static_cast<int>(text.size()), text.data());
}

vst3::IAudioProcessor* CreateInstance(void* /*context*/)
{
  return new vst3::Vst3Instance(MakePlug(iplug::InstanceInfo{}));
}

const vst3::FactoryDefinition& Definition()
{
  static const vst3::FactoryDefinition definition = [] {
    vst3::FactoryDefinition d;
    CopyText(d.factoryInfo.vendor, kMfrName);
    CopyText(d.factoryInfo.url, "https://www.brimel.com");
    CopyText(d.factoryInfo.email, "support@brimel.com");
    d.factoryInfo.flags = vst3::PFactoryInfo::kUnicode;
    d.classInfo.cid = vst3::MakeInlineClassID(0xF2AEE70D, 0x00DE4E4E, kMfrCode, kPluginCode);
    d.classInfo.cardinality = vst3::PClassInfo2::kManyInstances;
    CopyText(d.classInfo.category, "Audio Module Class");
    CopyText(d.classInfo.name, kPluginName);
    d.classInfo.classFlags = 2;  // simple mode supported
    CopyText(d.classInfo.subCategories, "Fx|Equalizer");
    CopyText(d.classInfo.version, kVST3Identity.versionText);
    CopyText(d.classInfo.sdkVersion, "VST 3.7.12");
    d.createInstance = &CreateInstance;
    return d;
  }();
  return definition;
}

} // namespace

extern "C" {

vst3::IPluginFactory* GetPluginFactory()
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

bool InitDll()
{
  return true;
}

bool ExitDll()
{
  return true;
}

} // extern "C"
