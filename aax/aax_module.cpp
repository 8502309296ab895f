// The description and creation procedures of one .aaxplugin module; STAVEMARK_AAX_IDENTITY
// names the module's build identity.

#include "aax/effect_description.h"
#include "platform/aax/plugin.h"
#include "plugin/brimel_stavemark.h"

namespace
{
constexpr const BuildIdentity& kIdentity = STAVEMARK_AAX_IDENTITY;
}

// Creates a plug instance for the host's create call; any exception from MakePlug or from the
// constructor becomes a null return instead of reaching the host.
aax::AAX_IACFUnknown* iplug::IPlugAAX::Create()
{
  try
  {
    return new IPlugAAX(MakePlug(iplug::InstanceInfo{.identity = &kIdentity, .hostName = {}}));
  }
  catch (...)
  {
    return nullptr;
  }
}

aax::AAX_Result aax::GetEffectDescriptions(AAX_ICollection* collection)
{
  // The package version comes from the same build identity that each instance receives, so the
  // description and the instances agree.
  return DescribeEffect(collection, EffectDescription{
                                        .pluginName = kPluginName,
                                        .channelIO = kChannelIO,
                                        .packageVersion = kIdentity.aaxPackageVersion,
                                        .createParameters = &iplug::IPlugAAX::Create,
                                        .createGUI = &iplug::AAX_CEffectGUI_IPLUG::Create,
                                    });
}
