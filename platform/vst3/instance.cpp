/*
 * Routes a host's calls on eight interface tables into one Vst3Instance: each Face pairs a static
 * table with this object, and queryInterface hands out the matching Face. State moves through
 * getState and setState as one byte chunk holding the plug-in's state followed by a bypass word.
 * Main-thread calls take the recursive lock, which lets terminate call setActive and
 * setComponentHandler while already holding it. process reads only atomics set under that lock.
 * The idle timer's ticks, and every value-changing call, end in TellHostOfOwnValues.
 */
#include "platform/vst3/instance.h"

#include "platform/vst3/string128.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vst3
{
namespace
{

// Aggregate initialization fills the slots in declaration order, so each group must list its
// thunks in the same order as the interface struct's members.
constexpr v3_component_cpp kComponentTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::initialize>::Call, Entry<&Vst3Instance::terminate>::Call},
    {Entry<&Vst3Instance::getControllerClassId>::Call, Entry<&Vst3Instance::setIoMode>::Call,
     Entry<&Vst3Instance::getBusCount>::Call, Entry<&Vst3Instance::getBusInfo>::Call,
     Entry<&Vst3Instance::getRoutingInfo>::Call, Entry<&Vst3Instance::activateBus>::Call,
     Entry<&Vst3Instance::setActive>::Call, Entry<&Vst3Instance::setState>::Call,
     Entry<&Vst3Instance::getState>::Call},
};

constexpr v3_audio_processor_cpp kProcessorTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::setBusArrangements>::Call,
     Entry<&Vst3Instance::getBusArrangement>::Call,
     Entry<&Vst3Instance::canProcessSampleSize>::Call,
     Entry<&Vst3Instance::getLatencySamples>::Call, Entry<&Vst3Instance::setupProcessing>::Call,
     Entry<&Vst3Instance::setProcessing>::Call, Entry<&Vst3Instance::process>::Call,
     Entry<&Vst3Instance::getTailSamples>::Call},
};

constexpr v3_process_context_requirements_cpp kContextRequirementsTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::getProcessContextRequirements>::Call},
};

// initialize and terminate appear here as well as in the component table; the host may call both,
// and the second initialize gets kResultFalse from the mInitialized check.
constexpr v3_edit_controller_cpp kControllerTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::initialize>::Call, Entry<&Vst3Instance::terminate>::Call},
    {Entry<&Vst3Instance::setComponentState>::Call,
     Entry<&Vst3Instance::setControllerState>::Call,
     Entry<&Vst3Instance::getControllerState>::Call,
     Entry<&Vst3Instance::getParameterCount>::Call, Entry<&Vst3Instance::getParameterInfo>::Call,
     Entry<&Vst3Instance::getParamStringByValue>::Call,
     Entry<&Vst3Instance::getParamValueByString>::Call,
     Entry<&Vst3Instance::normalizedParamToPlain>::Call,
     Entry<&Vst3Instance::plainParamToNormalized>::Call,
     Entry<&Vst3Instance::getParamNormalized>::Call,
     Entry<&Vst3Instance::setParamNormalized>::Call,
     Entry<&Vst3Instance::setComponentHandler>::Call, Entry<&Vst3Instance::createView>::Call},
};

constexpr v3_midi_mapping_cpp kMidiMappingTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::getMidiControllerAssignment>::Call},
};

constexpr v3_info_listener_cpp kInfoListenerTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::setChannelContextInfos>::Call},
};

constexpr stavemark_instance_status_cpp kStatusTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::getStatusJSON>::Call},
};

constexpr v3_timer_handler_cpp kTimerHandlerTable = {
    UnknownEntries<Vst3Instance>(),
    {Entry<&Vst3Instance::onTimer>::Call},
};

// Only audio bus 0 in either direction exists; getBusCount passes index 0, so it reports 1 for
// audio and 0 for any other media type.
bool IsMainAudioBus(std::int32_t type, std::int32_t direction, std::int32_t index)
{
  return type == V3_AUDIO && (direction == V3_INPUT || direction == V3_OUTPUT) && index == 0;
}

// Any arrangement other than mono or stereo gives empty, which setBusArrangements refuses.
std::optional<int> ChannelsOf(v3_speaker_arrangement arrangement)
{
  if (arrangement == kSpeakerMono)
    return 1;
  if (arrangement == kSpeakerStereo)
    return 2;
  return std::nullopt;
}

// Reads the stream to its end; empty when a read fails, since what came before the failure
// may be any part of the state.
std::optional<iplug::IByteChunk> ReadAll(v3_bstream** stream)
{
  iplug::IByteChunk chunk;
  char buffer[4096];
  for (;;)
  {
    std::int32_t count = 0;
    if (v3_cpp_obj(stream)->read(stream, buffer, sizeof(buffer), &count) != kResultOk)
      return std::nullopt;
    // A zero or negative count ends the stream and returns everything read so far, which can be an
    // empty chunk.
    if (count <= 0)
      return chunk;
    // The clamp keeps a stream that reports more than the buffer's 4096 bytes from reading past
    // it.
    chunk.PutBytes(buffer, static_cast<std::size_t>(std::min<std::int32_t>(count, sizeof(buffer))));
  }
}

// The bypass word that getState writes after the plug-in's state, when it is whole and one of
// the two values written.
std::optional<bool> BypassWordAt(const iplug::IByteChunk& chunk, int pos)
{
  std::int32_t word = -1;
  // A negative position from RestorableStateEnd, a failed Get, or a word such as 2 all give empty,
  // so setState refuses the whole stream.
  if (pos < 0 || chunk.Get(word, pos) < 0 || (word != 0 && word != 1))
    return std::nullopt;
  return word == 1;
}

tresult WriteAll(v3_bstream** stream, const void* data, std::int32_t size)
{
  // The stream's write takes a non-const pointer, so the const is cast away.
  auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(data));
  while (size > 0)
  {
    std::int32_t written = 0;
    // A zero byte count counts as failure; otherwise a stream that accepts nothing would loop
    // forever.
    if (v3_cpp_obj(stream)->write(stream, bytes, size, &written) != kResultOk || written <= 0)
      return kInternalError;
    // This keeps a stream that claims more than was asked from driving size below zero or bytes
    // past the end.
    written = std::min(written, size);
    bytes += written;
    size -= written;
  }
  return kResultOk;
}

} // namespace

// Members initialize in declaration order: mPlugin must come before mRenderer, and mTimerHandler
// before mIdleTimer, which gets that Face as its handler and TickUnlessBusy as its fallback tick.
Vst3Instance::Vst3Instance(std::unique_ptr<iplug::Plugin> plugin)
    : mPlugin(std::move(plugin)), mComponent{&kComponentTable, this},
      mProcessor{&kProcessorTable, this},
      mContextRequirements{&kContextRequirementsTable, this}, mController{&kControllerTable, this},
      mMidiMapping{&kMidiMappingTable, this}, mInfoListener{&kInfoListenerTable, this},
      mStatus{&kStatusTable, this}, mTimerHandler{&kTimerHandlerTable, this},
      mIdleTimer(InterfacePointer<v3_timer_handler>(mTimerHandler), [this] { TickUnlessBusy(); }),
      mRenderer(*mPlugin)
{
  mPlugin->StartHostValueMirror();
}

Vst3Instance::~Vst3Instance()
{
  // The timer stops first, so no tick reaches the plug-in while its host handles are cleared. The
  // destructor is private and runs only from release.
  mIdleTimer.Stop();
  mPlugin->ClearHostHandles();
  mPlugin->SetComponentHandler(nullptr);
}

tresult Vst3Instance::queryInterface(const v3_tuid iid, void** object)
{
  // FUnknown and IPluginBase both answer with the component Face, the same one Unknown returns.
  return QueryFaces(*this, iid, object,
                    {{&v3_funknown_iid, &mComponent},
                     {&v3_plugin_base_iid, &mComponent},
                     {&v3_component_iid, &mComponent},
                     {&v3_audio_processor_iid, &mProcessor},
                     {&v3_process_context_requirements_iid, &mContextRequirements},
                     {&v3_edit_controller_iid, &mController},
                     {&v3_midi_mapping_iid, &mMidiMapping},
                     {&v3_info_listener_iid, &mInfoListener},
                     {&stavemark_instance_status_iid, &mStatus},
                     {&v3_timer_handler_iid, &mTimerHandler}});
}

std::uint32_t Vst3Instance::addRef()
{
  // fetch_add returns the old count, so the result is the new one: from 1, it returns 2.
  return mRefCount.fetch_add(1) + 1;
}

std::uint32_t Vst3Instance::release()
{
  // Once the count reaches 0 the object is deleted, and only the local remaining is used
  // afterwards.
  const std::uint32_t remaining = mRefCount.fetch_sub(1) - 1;
  if (remaining == 0)
    delete this;
  return remaining;
}

std::unique_lock<std::recursive_mutex> Vst3Instance::LockMainThread()
{
  return std::unique_lock(mMainThread);
}

tresult Vst3Instance::initialize(v3_funknown** context)
{
  const auto lock = LockMainThread();
  if (mInitialized)
    return kResultFalse;
  mHostContext = Ptr<v3_funknown>::Share(context);
  // TellHostOfOwnValues uses this thread id to recognize the host's main thread.
  mHostThread = std::this_thread::get_id();
  if (const auto host = mHostContext.Query<v3_host_application>(v3_host_application_iid))
  {
    v3_str_128 name = {};
    if (host->get_name(host.get(), name) == kResultOk)
      mPlugin->SetHostName(Utf16ToUtf8(name, std::size(name)));
  }
  // The query is empty when the context offers no run loop, and Start then falls back to the
  // platform timer.
  mIdleTimer.Start(mHostContext.Query<v3_run_loop>(v3_run_loop_iid));
  mInitialized = true;
  return kResultOk;
}

tresult Vst3Instance::terminate()
{
  const auto lock = LockMainThread();
  if (!mInitialized)
    return kResultFalse;
  // setActive(false) locks the recursive mutex again on this thread, which is allowed.
  setActive(false);
  // The host may free its objects once terminate returns: no reference to them stays.
  mIdleTimer.Stop();
  mHostContext.reset();
  // A null handler also clears the plug-in's host handles.
  setComponentHandler(nullptr);
  mInitialized = false;
  return kResultOk;
}

// Component, processor and controller are this one object: there is no controller class.
tresult Vst3Instance::getControllerClassId(std::uint8_t* /*classId*/)
{
  return kNotImplemented;
}

tresult Vst3Instance::setIoMode(std::int32_t /*mode*/)
{
  return kResultOk;
}

std::int32_t Vst3Instance::getBusCount(std::int32_t type, std::int32_t direction)
{
  return IsMainAudioBus(type, direction, 0) ? 1 : 0;
}

tresult Vst3Instance::getBusInfo(std::int32_t type, std::int32_t direction, std::int32_t index,
                                 v3_bus_info* info)
{
  if (!info || !IsMainAudioBus(type, direction, index))
    return kInvalidArgument;
  *info = {};
  info->media_type = V3_AUDIO;
  info->direction = direction;
  // mChannels is 1 or 2, set by setBusArrangements, and defaults to 2.
  info->channel_count = mChannels;
  CopyToUtf16(direction == V3_INPUT ? "Input" : "Output", info->bus_name);
  info->bus_type = V3_MAIN;
  info->flags = V3_DEFAULT_ACTIVE;
  return kResultOk;
}

tresult Vst3Instance::getRoutingInfo(v3_routing_info* /*input*/, v3_routing_info* /*output*/)
{
  return kNotImplemented;
}

tresult Vst3Instance::activateBus(std::int32_t type, std::int32_t direction, std::int32_t index,
                                  v3_bool /*state*/)
{
  return IsMainAudioBus(type, direction, index) ? kResultOk : kInvalidArgument;
}

tresult Vst3Instance::setActive(v3_bool state)
{
  const auto lock = LockMainThread();
  if (!mInitialized)
    return kNotInitialized;
  if (!state)
  {
    mActive = false;
    return kResultOk;
  }
  if (!mSetup)
    return kNotInitialized;
  // SetupProcessing runs only on the change from inactive to active; a repeated setActive(true)
  // keeps the current configuration.
  if (!mActive)
  {
    // This store comes before the sequentially consistent store to mActive below, so process,
    // which reads mActive with acquire, sees it.
    mOfflineSetup.store(mSetup->process_mode == V3_OFFLINE, std::memory_order_relaxed);
    mPlugin->SetupProcessing(mSetup->sample_rate, mSetup->max_block_size, mChannels);
  }
  mActive = true;
  return kResultOk;
}

tresult Vst3Instance::setState(v3_bstream** stream)
{
  if (!stream)
    return kInvalidArgument;
  const auto lock = LockMainThread();
  if (!mInitialized)
    return kNotInitialized;
  // A stream that fails, holds nothing, or ends before the state and the bypass word after it
  // is refused as a whole: the instance stays as it is rather than taking part of a project.
  const std::optional<iplug::IByteChunk> chunk = ReadAll(stream);
  if (!chunk)
    return kResultFalse;
  // The bypass word is checked at the end of the plug-in's state before UnserializeState runs. A
  // chunk that stops short of that word is refused before the plug-in is touched.
  const std::optional<bool> bypassed = BypassWordAt(*chunk, mPlugin->RestorableStateEnd(*chunk, 0));
  if (!bypassed || mPlugin->UnserializeState(*chunk, 0) < 0)
    return kResultFalse;
  mPlugin->SetBypassed(*bypassed);
  // Restored values are the plug-in's own, so the host is asked to read them again.
  TellHostOfOwnValues();
  return kResultOk;
}

tresult Vst3Instance::getState(v3_bstream** stream)
{
  if (!stream)
    return kInvalidArgument;
  const auto lock = LockMainThread();
  if (!mInitialized)
    return kNotInitialized;
  iplug::IByteChunk chunk;
  if (!mPlugin->SerializeState(chunk))
    return kInternalError;
  // The bypass word comes after the state, where setState's BypassWordAt looks for it.
  chunk.Put(static_cast<std::int32_t>(mPlugin->GetBypassed() ? 1 : 0));
  const tresult written = WriteAll(stream, chunk.GetData(), chunk.Size());
  TellHostOfOwnValues();
  return written;
}

tresult Vst3Instance::setBusArrangements(v3_speaker_arrangement* inputs, std::int32_t numInputs,
                                         v3_speaker_arrangement* outputs,
                                         std::int32_t numOutputs)
{
  // There is exactly one bus per direction, and both must have the same mono or stereo
  // arrangement.
  if (!inputs || !outputs || numInputs != 1 || numOutputs != 1)
    return kResultFalse;
  const auto lock = LockMainThread();
  const std::optional<int> channels = ChannelsOf(inputs[0]);
  // The check is refused while active, because the channel count is fixed by SetupProcessing at
  // activation.
  if (!channels || inputs[0] != outputs[0] || mActive)
    return kResultFalse;
  mChannels = *channels;
  return kResultOk;
}

tresult Vst3Instance::getBusArrangement(std::int32_t direction, std::int32_t index,
                                        v3_speaker_arrangement* arrangement)
{
  if (!arrangement || !IsMainAudioBus(V3_AUDIO, direction, index))
    return kInvalidArgument;
  *arrangement = mChannels == 1 ? kSpeakerMono : kSpeakerStereo;
  return kResultOk;
}

tresult Vst3Instance::canProcessSampleSize(std::int32_t symbolicSampleSize)
{
  return symbolicSampleSize == V3_SAMPLE_32 || symbolicSampleSize == V3_SAMPLE_64 ? kResultTrue
                                                                                  : kResultFalse;
}

std::uint32_t Vst3Instance::getLatencySamples()
{
  return 0;
}

tresult Vst3Instance::setupProcessing(v3_process_setup* setup)
{
  if (!setup)
    return kInvalidArgument;
  const auto lock = LockMainThread();
  if (!mInitialized)
    return kNotInitialized;
  if (mActive)
    return kResultFalse;
  const bool knownMode = setup->process_mode == V3_REALTIME ||
                         setup->process_mode == V3_PREFETCH || setup->process_mode == V3_OFFLINE;
  // The sample rate must be finite and positive, and the block size at least 1. The setup takes
  // effect only at the next activation.
  if (!knownMode || canProcessSampleSize(setup->symbolic_sample_size) != kResultTrue ||
      !std::isfinite(setup->sample_rate) || setup->sample_rate <= 0.0 ||
      setup->max_block_size < 1)
    return kInvalidArgument;
  mSetup = *setup;
  return kResultOk;
}

tresult Vst3Instance::setProcessing(v3_bool /*state*/)
{
  // state is ignored: processing counts as on whenever the instance is active.
  return mActive ? kResultOk : kNotInitialized;
}

tresult Vst3Instance::process(v3_process_data* data)
{
  if (!data)
    return kInvalidArgument;
  // No lock is taken here; this acquire load pairs with setActive's store.
  if (!mActive.load(std::memory_order_acquire))
    return kNotInitialized;
  // Hosts say so in the setup or in each block (Ardour's export only in the block).
  mPlugin->SetRenderingOffline(mOfflineSetup.load(std::memory_order_relaxed) ||
                               data->process_mode == V3_OFFLINE);
  return mRenderer.Render(*data);
}

std::uint32_t Vst3Instance::getTailSamples()
{
  return static_cast<std::uint32_t>(mPlugin->GetTailSize());
}

std::uint32_t Vst3Instance::getProcessContextRequirements()
{
  return BlockRenderer::kProcessContextRequirements;
}

// The component's state is this object's own, restored by the component's setState.
tresult Vst3Instance::setComponentState(v3_bstream** stream)
{
  // Any non-null stream is accepted without reading it.
  return stream ? kResultOk : kInvalidArgument;
}

// The controller keeps no state apart from the component's.
tresult Vst3Instance::setControllerState(v3_bstream** stream)
{
  return stream ? kResultOk : kInvalidArgument;
}

tresult Vst3Instance::getControllerState(v3_bstream** stream)
{
  return stream ? kResultOk : kInvalidArgument;
}

std::int32_t Vst3Instance::getParameterCount()
{
  return mPlugin->getParameterCount();
}

tresult Vst3Instance::getParameterInfo(std::int32_t index, v3_param_info* info)
{
  if (!info)
    return kInvalidArgument;
  return mPlugin->getParameterInfo(index, *info);
}

const iplug::IParam* Vst3Instance::FindParam(v3_param_id id) const
{
  const iplug::Plugin& plugin = *mPlugin;
  // Ids at or past NParams give null, so every parameter call below refuses or zeroes unknown ids.
  return id < static_cast<v3_param_id>(plugin.NParams()) ? plugin.GetParam(static_cast<int>(id))
                                                         : nullptr;
}

tresult Vst3Instance::getParamStringByValue(v3_param_id id, double normalized,
                                            std::int16_t* text)
{
  const iplug::IParam* param = FindParam(id);
  if (!param || !text || !std::isfinite(normalized))
    return kInvalidArgument;
  // The host's buffer is taken to hold a v3_str_128, and the copy is bounded by that size.
  CopyToUtf16(param->GetDisplay(param->FromNormalized(normalized)), text,
              std::size(v3_str_128{}));
  return kResultOk;
}

tresult Vst3Instance::getParamValueByString(v3_param_id id, std::int16_t* text,
                                            double* normalized)
{
  const iplug::IParam* param = FindParam(id);
  if (!param || !text || !normalized)
    return kInvalidArgument;
  const std::optional<double> value =
      param->ValueFromDisplay(Utf16ToUtf8(text, std::size(v3_str_128{})));
  if (!value)
    return kResultFalse;
  *normalized = param->ToNormalized(*value);
  return kResultOk;
}

double Vst3Instance::normalizedParamToPlain(v3_param_id id, double normalized)
{
  const iplug::IParam* param = FindParam(id);
  // The plain value is constrained to the parameter's range; an unknown id gives 0.0.
  return param ? param->Constrain(param->FromNormalized(normalized)) : 0.0;
}

double Vst3Instance::plainParamToNormalized(v3_param_id id, double plain)
{
  const iplug::IParam* param = FindParam(id);
  return param ? param->ToNormalized(plain) : 0.0;
}

double Vst3Instance::getParamNormalized(v3_param_id id)
{
  const iplug::IParam* param = FindParam(id);
  return param ? param->GetNormalized() : 0.0;
}

tresult Vst3Instance::setParamNormalized(v3_param_id id, double normalized)
{
  // The id and value are checked before the lock, so a refused call never waits for it.
  if (!FindParam(id) || !std::isfinite(normalized))
    return kInvalidArgument;
  const auto lock = LockMainThread();
  mPlugin->SetParameterFromHost(static_cast<int>(id), normalized, 0);
  TellHostOfOwnValues();
  return kResultOk;
}

tresult Vst3Instance::setComponentHandler(v3_component_handler** handler)
{
  const auto lock = LockMainThread();
  // setComponentHandler pairs a non-null handler with the plug-in's current view; null clears the
  // plug-in's host handles.
  mComponentHandler = Ptr<v3_component_handler>::Share(handler);
  mPlugin->SetComponentHandler(handler);
  if (handler)
    mPlugin->SetHostHandles(handler, mPlugin->HostPlugView());
  else
    mPlugin->ClearHostHandles();
  return kResultOk;
}

v3_plugin_view** Vst3Instance::createView(const char* name)
{
  // Only the view named "editor" exists; any other name, or null, gives no view.
  if (!name || std::strcmp(name, "editor") != 0)
    return nullptr;
  const auto lock = LockMainThread();
  auto* view = new Vst3PlugView(*this, mEditorWindow);
  // The plug-in's host handles switch to the new view alongside the current handler.
  mPlugin->SetHostHandles(mComponentHandler.get(), view->Interface());
  return view->Interface();
}

// The plug-in takes no MIDI: no controller is mapped to a parameter.
tresult Vst3Instance::getMidiControllerAssignment(std::int32_t /*bus*/, std::int16_t /*channel*/,
                                                  std::int16_t /*cc*/, v3_param_id* /*id*/)
{
  return kResultFalse;
}

tresult Vst3Instance::setChannelContextInfos(v3_attribute_list** list)
{
  const auto lock = LockMainThread();
  const tresult result = mPlugin->setChannelContextInfos(list);
  // The channel context may change the plug-in's own values, so the host is told afterwards.
  TellHostOfOwnValues();
  return result;
}

tresult Vst3Instance::getStatusJSON(v3_bstream** json)
{
  if (!json)
    return kInvalidArgument;
  const auto lock = LockMainThread();
  std::string text;
  // A plug-in that writes no status gives kNotImplemented.
  if (!mPlugin->WriteStatusJSON(text))
    return kNotImplemented;
  return WriteAll(json, text.data(), static_cast<std::int32_t>(text.size()));
}

void Vst3Instance::onTimer()
{
  // This runs on the host's run loop, its main thread, so a blocking lock is fitting here.
  const auto lock = LockMainThread();
  mPlugin->OnIdleTimer();
  TellHostOfOwnValues();
}

void Vst3Instance::TickUnlessBusy()
{
  // The platform timer never waits on a host call. A busy instance skips this tick, and the next
  // one comes 50 ms later.
  const std::unique_lock lock(mMainThread, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  // Exceptions are swallowed so that nothing thrown leaves the timer's callback.
  try
  {
    mPlugin->OnIdleTimer();
    TellHostOfOwnValues();
  }
  catch (...)
  {
  }
}

void Vst3Instance::TellHostOfOwnValues()
{
  // Without a handler, or off the host's thread, the values wait for a later call.
  if (!mComponentHandler || std::this_thread::get_id() != mHostThread)
    return;
  bool told = false;
  // The callback sets told for each value reported; the host is asked to restart only if at least
  // one was.
  mPlugin->TellHostOfOwnValues([&told](int, double) { return told = true; });
  if (told)
    mComponentHandler->restart_component(mComponentHandler.get(),
                                         V3_RESTART_PARAM_VALUES_CHANGED);
}

void Vst3Instance::OfferRunLoop(const Vst3PlugView& view, const Ptr<v3_run_loop>& loop)
{
  // The view's address is the key SetFrameLoop compares when frames change.
  mIdleTimer.SetFrameLoop(&view, loop);
}

} // namespace vst3
