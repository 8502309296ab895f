#pragma once

#include <atomic>
#include <memory>

#include "platform/plugin_base.h"
#include "platform/vst3/api.h"
#include "platform/vst3/plug_view.h"

namespace vst3
{

// The VST 3 face of one plug-in instance: component, audio processor, edit controller,
// channel-context listener, idle timer and status reader in one reference-counted object
// that owns the plug-in. It creates the editor's views and hands the plug-in's editor the
// host's component handler and the view, which are the only way those handles reach it.
// Every entry catches what the plug-in throws and reports it as kInternalError.
class Vst3Instance final : public IComponent,
                           public IAudioProcessor,
                           public IEditController,
                           public IInfoListener,
                           public ITimer,
                           public IInstanceStatus
{
public:
  explicit Vst3Instance(std::unique_ptr<iplug::Plugin> plugin);

  tresult queryInterface(InterfaceID iid, void** object) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  tresult getState(IBStream* state) override;
  tresult setState(IBStream* state) override;

  tresult setupProcessing(const ProcessSetup& setup) override;
  tresult process(ProcessData& data) override;
  std::uint32_t getTailSamples() override;

  std::int32_t getParameterCount() override;
  tresult getParameterInfo(std::int32_t index, ParameterInfo& info) override;
  double getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, double value) override;
  double normalizedParamToPlain(ParamID id, double normalized) override;
  double plainParamToNormalized(ParamID id, double plain) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(const char* name) override;

  tresult setChannelContextInfos(IAttributeList* list) override;

  void onTimer() override;
  void onTimerAt(std::int64_t steadyNanoseconds) override;

  tresult getStatusJSON(IBStream* json) override;

  iplug::Plugin& plugin() { return *mPlugin; }

private:
  ~Vst3Instance();

  const iplug::IParam* FindParam(ParamID id) const;

  std::unique_ptr<iplug::Plugin> mPlugin;
  IComponentHandler* mComponentHandler = nullptr;  // one reference held
  EditorWindowHolder mEditorWindow;
  std::atomic<std::uint32_t> mRefCount{1};
};

} // namespace vst3
