#pragma once

#include "platform/aax/api.h"
#include "platform/plugin_base.h"

#include <memory>
#include <string>

namespace iplug
{

// The framework's AAX effect-parameters object: owns one plug-in instance.
class IPlugAAX final : public aax::AAX_IEffectParameters
{
public:
  explicit IPlugAAX(std::unique_ptr<Plugin> plug) : mPlug(std::move(plug)) {}

  std::string GetVersionText() const override
  {
    return std::string(mPlug->GetIdentity().versionText);
  }
  void TimerWakeup(std::int64_t steadyNanoseconds) override;
  Plugin& GetPlug() { return *mPlug; }

  // Procedure 0: one instance through the creation function, with the loading module's
  // identity. Null when creation fails. Defined by each AAX module.
  static aax::AAX_IACFUnknown* Create();

private:
  std::unique_ptr<Plugin> mPlug;
};

// The framework's AAX editor object: opens and closes the plug-in's editor in the host's view
// container. The editor itself is the plug-in's web view.
class AAX_CEffectGUI_IPLUG final : public aax::AAX_IEffectGUI
{
public:
  ~AAX_CEffectGUI_IPLUG() override;

  aax::AAX_Result Initialize(aax::AAX_IEffectParameters* effect) override;
  aax::AAX_Result SetViewContainer(HostWindow* container) override;

  // Procedure 1.
  static aax::AAX_IACFUnknown* Create() { return new AAX_CEffectGUI_IPLUG; }

private:
  void CloseEditor();

  IPlugAAX* mEffect = nullptr;
  bool mOpen = false;
};

} // namespace iplug
