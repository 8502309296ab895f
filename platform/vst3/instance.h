#pragma once

#include "platform/plugin_base.h"
#include "platform/vst3/block_renderer.h"
#include "platform/vst3/idle_timer.h"
#include "platform/vst3/interface_entry.h"
#include "platform/vst3/interface_ptr.h"
#include "platform/vst3/plug_view.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vst3
{

// One plug-in instance as a VST 3 host sees it: a single-component effect (component, audio
// processor and edit controller in one object) that also listens to the channel context, has
// no MIDI mappings, runs its idle timer on the host's run loop and offers this project's status
// interface. It owns the plug-in and is destroyed with its last reference.
//
// Life cycle: initialize, setupProcessing and the bus arrangement while inactive, setActive,
// then process on the audio thread; calls out of that order get kNotInitialized or
// kResultFalse. process takes no lock. Every other call belongs to the host's main thread and
// holds the instance's main-thread lock, which the idle timer also takes when it runs on a
// thread of its own.
class Vst3Instance
{
public:
  explicit Vst3Instance(std::unique_ptr<iplug::Plugin> plugin);
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  // The instance's FUnknown, holding the one reference the instance is created with.
  v3_funknown** Unknown() { return InterfacePointer<v3_funknown>(mComponent); }
  iplug::Plugin& plugin() { return *mPlugin; }

  // FUnknown
  tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef();
  std::uint32_t release();

  // IPluginBase
  tresult initialize(v3_funknown** context);
  tresult terminate();

  // IComponent
  tresult getControllerClassId(std::uint8_t* classId);
  tresult setIoMode(std::int32_t mode);
  std::int32_t getBusCount(std::int32_t type, std::int32_t direction);
  tresult getBusInfo(std::int32_t type, std::int32_t direction, std::int32_t index,
                     v3_bus_info* info);
  tresult getRoutingInfo(v3_routing_info* input, v3_routing_info* output);
  tresult activateBus(std::int32_t type, std::int32_t direction, std::int32_t index,
                      v3_bool state);
  tresult setActive(v3_bool state);
  tresult setState(v3_bstream** stream);
  tresult getState(v3_bstream** stream);

  // IAudioProcessor
  tresult setBusArrangements(v3_speaker_arrangement* inputs, std::int32_t numInputs,
                             v3_speaker_arrangement* outputs, std::int32_t numOutputs);
  tresult getBusArrangement(std::int32_t direction, std::int32_t index,
                            v3_speaker_arrangement* arrangement);
  tresult canProcessSampleSize(std::int32_t symbolicSampleSize);
  std::uint32_t getLatencySamples();
  tresult setupProcessing(v3_process_setup* setup);
  tresult setProcessing(v3_bool state);
  tresult process(v3_process_data* data) STAVEMARK_NONBLOCKING;
  std::uint32_t getTailSamples();

  // IProcessContextRequirements
  std::uint32_t getProcessContextRequirements();

  // IEditController
  tresult setComponentState(v3_bstream** stream);
  tresult setControllerState(v3_bstream** stream);
  tresult getControllerState(v3_bstream** stream);
  std::int32_t getParameterCount();
  tresult getParameterInfo(std::int32_t index, v3_param_info* info);
  tresult getParamStringByValue(v3_param_id id, double normalized, std::int16_t* text);
  tresult getParamValueByString(v3_param_id id, std::int16_t* text, double* normalized);
  double normalizedParamToPlain(v3_param_id id, double normalized);
  double plainParamToNormalized(v3_param_id id, double plain);
  double getParamNormalized(v3_param_id id);
  tresult setParamNormalized(v3_param_id id, double normalized);
  tresult setComponentHandler(v3_component_handler** handler);
  v3_plugin_view** createView(const char* name);

  // IMidiMapping
  tresult getMidiControllerAssignment(std::int32_t bus, std::int16_t channel, std::int16_t cc,
                                      v3_param_id* id);

  // ChannelContext::IInfoListener
  tresult setChannelContextInfos(v3_attribute_list** list);

  // The project's status interface.
  tresult getStatusJSON(v3_bstream** json);

  // Linux::ITimerHandler: the idle tick on the host's run loop.
  void onTimer();

  // For the editor's views: the main-thread lock, and the run loop of a view's frame, given
  // whenever the view's frame changes (empty when the frame goes or offers none).
  std::unique_lock<std::recursive_mutex> LockMainThread();
  void OfferRunLoop(const Vst3PlugView& view, const Ptr<v3_run_loop>& loop);

private:
  ~Vst3Instance();

  const iplug::IParam* FindParam(v3_param_id id) const;
  // The idle tick on the platform's timer: skipped while a host call holds the instance.
  void TickUnlessBusy();
  // Tells the host of the values the plug-in set itself, by asking it to read the parameters
  // again: no edit gesture, which a host would record as the user's automation. Only on the
  // host's main thread; elsewhere the values wait for the next block's output changes or the
  // host's next call on its main thread.
  void TellHostOfOwnValues();

  std::unique_ptr<iplug::Plugin> mPlugin;

  Face<Vst3Instance> mComponent;
  Face<Vst3Instance> mProcessor;
  Face<Vst3Instance> mContextRequirements;
  Face<Vst3Instance> mController;
  Face<Vst3Instance> mMidiMapping;
  Face<Vst3Instance> mInfoListener;
  Face<Vst3Instance> mStatus;
  Face<Vst3Instance> mTimerHandler;

  std::recursive_mutex mMainThread;
  Ptr<v3_funknown> mHostContext;
  Ptr<v3_component_handler> mComponentHandler;
  EditorWindowHolder mEditorWindow;
  IdleTimer mIdleTimer;
  BlockRenderer mRenderer;

  bool mInitialized = false;
  std::thread::id mHostThread;  // the host's main thread: the one that initialized the instance
  std::atomic<bool> mActive{false};
  std::optional<v3_process_setup> mSetup;
  std::atomic<bool> mOfflineSetup{false}; // the setup in force renders offline
  int mChannels = 2;  // of the input and the output bus alike: 1 or 2
  std::atomic<std::uint32_t> mRefCount{1};
};

} // namespace vst3
