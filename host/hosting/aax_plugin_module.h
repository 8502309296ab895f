#pragma once

#include "host/hosting/shared_library.h"
#include "platform/aax/api.h"

#include <memory>
#include <string>

// A loaded .aaxplugin module as an AAX host holds it: opened by the system's loader, started
// through ACFStartup and described through ACFRegisterPlugin, whose creation procedures then make
// its effects and their editors. Everything made here must be gone before it is destroyed, which
// calls ACFShutdown; the module itself stays mapped, as hosts keep it.
class AAXPluginModule
{
public:
  // Throws HostInputError naming the path when the module cannot be loaded, lacks the ACF
  // entry points or describes no effect with both creation procedures.
  explicit AAXPluginModule(const std::string& path);
  ~AAXPluginModule();
  AAXPluginModule(const AAXPluginModule&) = delete;
  AAXPluginModule& operator=(const AAXPluginModule&) = delete;

  // Throws HostRunError when a procedure gives nothing.
  std::unique_ptr<aax::AAX_IEffectParameters> createEffect();
  std::unique_ptr<aax::AAX_IEffectGUI> createEditor();

private:
  class Services;

  std::unique_ptr<SharedLibrary> mLibrary;
  std::unique_ptr<Services> mServices;
  aax::ACFShutdownProc mShutdown = nullptr;
  aax::AAX_CreateProc mCreateEffect = nullptr;
  aax::AAX_CreateProc mCreateEditor = nullptr;
};
