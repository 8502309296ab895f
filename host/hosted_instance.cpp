/*
 * Holds one plug-in's processor and the interfaces obtained from it through queryInterface, keeps
 * one reference to each and releases them all together. Host calls such as setup, parameters in
 * plain units, the channel name, idle ticks, state and status become calls on those interfaces.
 * States and status records pass through MemoryStream, and the status text is parsed as JSON.
 * StateDocument pulls the plug-in's JSON document out of a saved state.
 */
#include "host/hosted_instance.h"

#include "host/host_error.h"
#include "host/memory_stream.h"

#include <cstring>

namespace
{
template <typename Interface>
Interface* Query(vst3::IAudioProcessor* processor, vst3::InterfaceID iid, const char* name)
{
  void* object = nullptr;
  // A null object counts as a failure even when the result is kResultOk.
  if (processor->queryInterface(iid, &object) != vst3::kResultOk || !object)
    throw HostRunError(std::string("the instance does not offer its ") + name + " interface");
  return static_cast<Interface*>(object);
}

// The channel context of one track: only its name.
class TrackContext final : public vst3::IAttributeList
{
public:
  explicit TrackContext(const std::string& name) : mName(name) {}

  vst3::tresult getString(const char* id, char* utf8, std::uint32_t sizeInBytes) override
  {
    // Only the channel-name key is answered; any other id gives kResultFalse.
    if (!id || std::strcmp(id, vst3::kChannelNameKey) != 0)
      return vst3::kResultFalse;
    if (!utf8 || sizeInBytes == 0)
      return vst3::kInvalidArgument;
    // The name is cut to leave room for the terminator. With sizeInBytes 4, "Drums" becomes "Dru".
    const std::size_t count = std::min<std::size_t>(mName.size(), sizeInBytes - 1);
    std::memcpy(utf8, mName.data(), count);
    utf8[count] = '\0';
    return vst3::kResultOk;
  }

private:
  std::string mName;
};
} // namespace

HostedInstance::HostedInstance(vst3::IAudioProcessor* processor) : mProcessor(processor)
{
  try
  {
    mComponent = Query<vst3::IComponent>(processor, vst3::kComponentIID, "component");
    mController = Query<vst3::IEditController>(processor, vst3::kEditControllerIID, "controller");
    mInfoListener =
      Query<vst3::IInfoListener>(processor, vst3::kInfoListenerIID, "channel context");
    mTimer = Query<vst3::ITimer>(processor, vst3::kTimerIID, "timer");
    mStatus = Query<vst3::IInstanceStatus>(processor, vst3::kInstanceStatusIID, "status");
  }
  catch (...)
  {
    // A throwing constructor never reaches the destructor. The interfaces obtained so far, and the
    // processor reference taken over, are released here.
    releaseAll();
    throw;
  }
}

HostedInstance::~HostedInstance()
{
  releaseAll();
}

void HostedInstance::releaseAll()
{
  // The interfaces obtained from the processor are released before the processor itself. Null
  // entries, not obtained yet, are skipped.
  for (vst3::FUnknown* unknown : std::initializer_list<vst3::FUnknown*>{
         mStatus, mTimer, mInfoListener, mController, mComponent, mProcessor})
    if (unknown)
      unknown->release();
  // Nulling makes a second call, such as the destructor after a failed constructor, release
  // nothing.
  mStatus = nullptr;
  mTimer = nullptr;
  mInfoListener = nullptr;
  mController = nullptr;
  mComponent = nullptr;
  mProcessor = nullptr;
}

bool HostedInstance::setupProcessing(double sampleRate, int maxBlockFrames, int channels)
{
  return mProcessor->setupProcessing({sampleRate, maxBlockFrames, channels}) == vst3::kResultOk;
}

double HostedInstance::normalizedParameter(vst3::ParamID id, double plainValue)
{
  return mController->plainParamToNormalized(id, plainValue);
}

bool HostedInstance::setParameter(vst3::ParamID id, double plainValue)
{
  // The plain value goes through the controller's own mapping to normalized before it is set.
  return mController->setParamNormalized(id, normalizedParameter(id, plainValue)) ==
         vst3::kResultOk;
}

double HostedInstance::parameter(vst3::ParamID id)
{
  return mController->normalizedParamToPlain(id, mController->getParamNormalized(id));
}

void HostedInstance::setTrackName(const std::string& name)
{
  // The context lives only for the duration of this call.
  TrackContext context(name);
  mInfoListener->setChannelContextInfos(&context);
}

void HostedInstance::idle()
{
  mTimer->onTimer();
}

void HostedInstance::idleAt(std::int64_t steadyNanoseconds)
{
  mTimer->onTimerAt(steadyNanoseconds);
}

std::vector<std::uint8_t> HostedInstance::saveState()
{
  MemoryStream stream;
  if (mComponent->getState(&stream) != vst3::kResultOk)
    throw HostRunError("the instance could not save its state");
  return stream.bytes();
}

bool HostedInstance::restoreState(const std::vector<std::uint8_t>& state)
{
  MemoryStream stream(state);
  return mComponent->setState(&stream) == vst3::kResultOk;
}

nlohmann::json HostedInstance::status()
{
  MemoryStream stream;
  if (mStatus->getStatusJSON(&stream) != vst3::kResultOk)
    throw HostRunError("the instance could not report its status");
  // With exceptions off, unparsable text gives a discarded value instead of throwing.
  auto status = nlohmann::json::parse(stream.text(), nullptr, false);
  if (status.is_discarded())
    throw HostRunError("the instance reported an unreadable status");
  return status;
}

nlohmann::json StateDocument(const std::vector<std::uint8_t>& state)
{
  if (state.size() < 4)
    return nullptr;
  std::uint32_t length = 0;
  // Little-endian: bytes 05 00 00 00 give a length of 5.
  for (int i = 3; i >= 0; --i)
    length = (length << 8) | state[static_cast<std::size_t>(i)];
  // Comparing against size - 4 avoids the overflow that length + 4 could cause.
  if (length > state.size() - 4)
    return nullptr;
  const auto* text = reinterpret_cast<const char*>(state.data() + 4);
  auto document = nlohmann::json::parse(text, text + length, nullptr, false);
  // Text that does not parse gives null.
  return document.is_discarded() ? nlohmann::json() : document;
}
