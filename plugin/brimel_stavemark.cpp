/*
 * Builds each plug-in instance and answers the VST 3 parameter queries. Construction runs in a
 * fixed order: configuration, preferences, parameters, the engine with its gain limit, the default
 * preset, then the editor hooks the build identity asks for, with registration in the group
 * registry as the last step. The destructor undoes the registration first. Creation goes through
 * one process-wide mutex. Where the identity hides the reserved parameters, the remaining ones are
 * renumbered without gaps.
 */
#include "plugin/brimel_stavemark.h"

#include <algorithm>
#include <mutex>

#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "plugin/parameter_table.h"

namespace
{

// Fixed 800x600 editor with resize bounds; the identity strings come from info.identity, which is
// dereferenced and so must not be null.
iplug::Config MakeConfig(const iplug::InstanceInfo& info)
{
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = 1;
  config.channelIOStr = kChannelIO;
  config.pluginName = kPluginName;
  config.productName = kPluginName;
  config.mfrName = kMfrName;
  config.vendorVersion = kVendorVersion;
  config.uniqueID = kPluginCode;
  config.mfrID = kMfrCode;
  config.latency = 0;
  config.plugDoesChunks = true;
  config.plugType = 0;
  config.plugHasUI = true;
  config.editorWidth = 800;
  config.editorHeight = 600;
  config.hostResize = false;
  config.minWidth = 266;
  config.maxWidth = 2400;
  config.minHeight = 200;
  config.maxHeight = 1800;
  config.bundleID = info.identity->bundleID;
  config.appGroupID = info.identity->appGroupID;
  config.identity = info.identity;
  return config;
}

} // namespace

BrimelStavemark::BrimelStavemark(const iplug::InstanceInfo& info)
  : iplug::Plugin(MakeConfig(info), info)
{
  mDark = LoadPreferences();
  InitParameters();
  // The engine takes the output gain's range as its limit, so a learned gain never leaves what the
  // parameter can show.
  mEngine = std::make_unique<ProcessingEngine>();
  mEngine->setGainLimit(kOutputGainLimitDB);
  MakeDefaultPreset(nullptr, 1);
  mDeferOffsetEdits = true;
  InstallPageLoader();
  if (GetIdentity().macEditorHost)
  {
    InstallMacEditorHost();
    InstallWebKitScripts();
  }
  if (GetIdentity().windowsWebView)
    InstallWindowsWebViewScripts();
  // Registered last, so the registry only sees an instance whose engine and hooks already exist.
  GetGroupRegistry().registerInstance(*this);
}

BrimelStavemark::~BrimelStavemark()
{
  // Unregistering comes first, so the registry stops reaching this instance before its members are
  // torn down.
  GetGroupRegistry().unregisterInstance(*this);
  {
    // Also waits out a reset completion that the monitor runs on this instance.
    std::lock_guard lock(mLearnMutex);
    mPresetNames.clear();
  }
  mEngine.reset();
}

void BrimelStavemark::RequestGroupLearnReset(int group, bool thisInstanceOnly)
{
  // A null target asks for the whole group to be reset.
  GetGroupRegistry().resetLearn(group, thisInstanceOnly ? this : nullptr);
  mSnapshotRequested = true;
}

std::unique_ptr<BrimelStavemark> MakePlug(const iplug::InstanceInfo& info)
{
  // A function-local static, so every instance in the process is created under the same mutex.
  static std::mutex creationMutex;
  std::lock_guard lock(creationMutex);
  return std::make_unique<BrimelStavemark>(info);
}

std::int32_t BrimelStavemark::getParameterCount()
{
  const std::int32_t count = iplug::Plugin::getParameterCount();
  if (!GetIdentity().hidesReservedParams)
    return count;
  // Clamped at 0 so the count can never go negative.
  return std::max(count - kNumReservedParams, 0);
}

vst3::tresult BrimelStavemark::getParameterInfo(std::int32_t index, v3_param_info& info)
{
  if (!GetIdentity().hidesReservedParams)
    return iplug::Plugin::getParameterInfo(index, info);
  if (index < 0)
    return vst3::kResultFalse;
  // Walks the table in order, skipping reserved entries and any whose info fails, so visible index
  // n is the n-th remaining parameter; for example, with 3 and 4 reserved, visible index 3 returns
  // parameter 5.
  std::int32_t visible = 0;
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
  {
    v3_param_info candidate;
    if (iplug::Plugin::getParameterInfo(paramIdx, candidate) != vst3::kResultOk ||
        IsReservedParam(static_cast<int>(candidate.param_id)))
      continue;
    if (visible++ == index)
    {
      info = candidate;
      // The host's own bypass switch then works this parameter.
      if (paramIdx == kBypass)
        info.flags |= V3_PARAM_IS_BYPASS;
      return vst3::kResultOk;
    }
  }
  return vst3::kResultFalse;
}
