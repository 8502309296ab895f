#include "platform/vst3/instance.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace vst3
{
namespace
{

// Runs one entry's work; no exception leaves an entry point.
template <typename Work>
tresult Guarded(Work&& work) noexcept
{
  try
  {
    return work();
  }
  catch (const std::bad_alloc&)
  {
    return kOutOfMemory;
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult WriteAll(IBStream* stream, const void* data, std::int32_t size)
{
  std::int32_t written = 0;
  const tresult result = stream->write(data, size, &written);
  return (result == kResultOk && written == size) ? kResultOk : kInternalError;
}

bool ChannelsPresent(const ProcessData& data)
{
  if (data.numChannels == 0)
    return true;
  if (!data.inputs || !data.outputs)
    return false;
  for (std::int32_t c = 0; c < data.numChannels; ++c)
    if (!data.inputs[c] || !data.outputs[c])
      return false;
  return true;
}

} // namespace

Vst3Instance::Vst3Instance(std::unique_ptr<iplug::Plugin> plugin)
  : mPlugin(std::move(plugin))
{
}

Vst3Instance::~Vst3Instance()
{
  mPlugin->ClearHostHandles();
  mPlugin->SetComponentHandler(nullptr);
  if (mComponentHandler)
    mComponentHandler->release();
}

tresult Vst3Instance::queryInterface(InterfaceID iid, void** object)
{
  if (!object)
    return kInvalidArgument;
  switch (iid)
  {
  case kComponentIID: *object = static_cast<IComponent*>(this); break;
  case kAudioProcessorIID: *object = static_cast<IAudioProcessor*>(this); break;
  case kEditControllerIID: *object = static_cast<IEditController*>(this); break;
  case kInfoListenerIID: *object = static_cast<IInfoListener*>(this); break;
  case kTimerIID: *object = static_cast<ITimer*>(this); break;
  case kInstanceStatusIID: *object = static_cast<IInstanceStatus*>(this); break;
  default: *object = nullptr; return kResultFalse;
  }
  addRef();
  return kResultOk;
}

std::uint32_t Vst3Instance::addRef()
{
  return mRefCount.fetch_add(1) + 1;
}

std::uint32_t Vst3Instance::release()
{
  const std::uint32_t remaining = mRefCount.fetch_sub(1) - 1;
  if (remaining == 0)
    delete this;
  return remaining;
}

tresult Vst3Instance::getState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  return Guarded([&] {
    iplug::IByteChunk chunk;
    mPlugin->SerializeState(chunk);
    chunk.Put(static_cast<std::int32_t>(mPlugin->GetBypassed() ? 1 : 0));
    return WriteAll(state, chunk.GetData(), chunk.Size());
  });
}

tresult Vst3Instance::setState(IBStream* state)
{
  if (!state)
    return kInvalidArgument;
  return Guarded([&] {
    iplug::IByteChunk chunk;
    char buffer[4096];
    std::int32_t count = 0;
    while (state->read(buffer, sizeof(buffer), &count) == kResultOk && count > 0)
      chunk.PutBytes(buffer, static_cast<std::size_t>(count));
    const int pos = mPlugin->UnserializeState(chunk, 0);
    std::int32_t bypass = 0;
    if (pos >= 0 && chunk.Get(bypass, pos) >= 0)
      mPlugin->SetBypassed(bypass != 0);
    return pos >= 0 ? kResultOk : kResultFalse;
  });
}

tresult Vst3Instance::setupProcessing(const ProcessSetup& setup)
{
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 ||
      setup.maxSamplesPerBlock < 1 || setup.numChannels < 1 || setup.numChannels > 2)
    return kInvalidArgument;
  return Guarded([&] {
    mPlugin->SetupProcessing(setup.sampleRate, setup.maxSamplesPerBlock, setup.numChannels);
    return kResultOk;
  });
}

tresult Vst3Instance::process(ProcessData& data)
{
  if (data.numSamples < 0 || data.numChannels < 0 || data.numChannels > 2 ||
      !ChannelsPresent(data) ||
      (data.numParameterChanges > 0 && !data.parameterChanges))
    return kInvalidArgument;
  return Guarded([&] {
    for (std::int32_t i = 0; i < data.numParameterChanges; ++i)
    {
      const ParameterChange& change = data.parameterChanges[i];
      mPlugin->SetParameterFromHost(static_cast<int>(change.id), change.normalizedValue,
                                    change.sampleOffset);
    }
    mPlugin->ProcessBuffers(const_cast<double**>(data.inputs), const_cast<double**>(data.outputs),
                            data.numSamples, data.numChannels, data.transportPlaying);
    return kResultOk;
  });
}

std::uint32_t Vst3Instance::getTailSamples()
{
  return static_cast<std::uint32_t>(mPlugin->GetTailSize());
}

std::int32_t Vst3Instance::getParameterCount()
{
  std::int32_t count = 0;
  Guarded([&] {
    count = mPlugin->getParameterCount();
    return kResultOk;
  });
  return count;
}

tresult Vst3Instance::getParameterInfo(std::int32_t index, ParameterInfo& info)
{
  return Guarded([&] { return mPlugin->getParameterInfo(index, info); });
}

const iplug::IParam* Vst3Instance::FindParam(ParamID id) const
{
  const iplug::Plugin& plugin = *mPlugin;
  return id < static_cast<ParamID>(plugin.NParams()) ? plugin.GetParam(static_cast<int>(id))
                                                     : nullptr;
}

double Vst3Instance::getParamNormalized(ParamID id)
{
  const iplug::IParam* param = FindParam(id);
  return param ? param->GetNormalized() : 0.0;
}

tresult Vst3Instance::setParamNormalized(ParamID id, double value)
{
  if (!FindParam(id))
    return kInvalidArgument;
  return Guarded([&] {
    mPlugin->SetParameterFromHost(static_cast<int>(id), value, 0);
    return kResultOk;
  });
}

double Vst3Instance::normalizedParamToPlain(ParamID id, double normalized)
{
  const iplug::IParam* param = FindParam(id);
  return param ? param->Constrain(param->FromNormalized(normalized)) : 0.0;
}

double Vst3Instance::plainParamToNormalized(ParamID id, double plain)
{
  const iplug::IParam* param = FindParam(id);
  return param ? param->ToNormalized(plain) : 0.0;
}

tresult Vst3Instance::setComponentHandler(IComponentHandler* handler)
{
  if (handler == mComponentHandler)
    return kResultOk;
  if (handler)
    handler->addRef();
  if (mComponentHandler)
    mComponentHandler->release();
  mComponentHandler = handler;
  mPlugin->SetComponentHandler(handler);
  if (handler)
    mPlugin->SetHostHandles(handler, mPlugin->HostPlugView());
  else
    mPlugin->ClearHostHandles();
  return kResultOk;
}

IPlugView* Vst3Instance::createView(const char* name)
{
  if (!name || std::strcmp(name, "editor") != 0)
    return nullptr;
  try
  {
    auto* view = new Vst3PlugView(static_cast<IEditController&>(*this), *mPlugin, mEditorWindow);
    mPlugin->SetHostHandles(mComponentHandler, view);
    return view;
  }
  catch (...)
  {
    return nullptr;
  }
}

tresult Vst3Instance::setChannelContextInfos(IAttributeList* list)
{
  return Guarded([&] { return mPlugin->setChannelContextInfos(list); });
}

void Vst3Instance::onTimer()
{
  Guarded([&] {
    mPlugin->OnIdleTimer();
    return kResultOk;
  });
}

void Vst3Instance::onTimerAt(std::int64_t steadyNanoseconds)
{
  Guarded([&] {
    mPlugin->OnIdleTimer(steadyNanoseconds);
    return kResultOk;
  });
}

tresult Vst3Instance::getStatusJSON(IBStream* json)
{
  if (!json)
    return kInvalidArgument;
  return Guarded([&] {
    std::string text;
    if (!mPlugin->WriteStatusJSON(text))
      return kNotImplemented;
    return WriteAll(json, text.data(), static_cast<std::int32_t>(text.size()));
  });
}

} // namespace vst3
