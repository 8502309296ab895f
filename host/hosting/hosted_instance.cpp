/*
 * Drives one plug-in instance through its life cycle on the host's behalf: the constructor
 * initializes the component and obtains every other interface, setupProcessing arranges and
 * activates it, and the destructor deactivates and terminates it. Parameters are set and read in
 * plain units through the controller's conversions. State and status travel through MemoryStream,
 * and StateDocument reads the plug-in's JSON out of saved state bytes.
 */
#include "host/hosting/hosted_instance.h"

#include "host/hosting/memory_stream.h"
#include "host/hosting/track_context.h"
#include "host/system/host_error.h"

namespace
{
template <typename Interface>
vst3::Ptr<Interface> Query(const vst3::Ptr<v3_component>& component, const v3_tuid iid,
                           const char* name)
{
  // A missing interface becomes a HostRunError naming it, which the constructor answers with a
  // terminate before rethrowing.
  auto found = component.Query<Interface>(iid);
  if (!found)
    throw HostRunError(std::string("the instance does not offer its ") + name + " interface");
  return found;
}
} // namespace

HostedInstance::HostedInstance(vst3::Ptr<v3_component> component, v3_funknown** context)
    : mComponent(std::move(component))
{
  if (v3_cpp_obj_initialize(mComponent.get(), context) != vst3::kResultOk)
    throw HostRunError("the instance refused to initialize");
  // Once initialized, the component is terminated before any failure propagates, since the
  // destructor does not run for a throwing constructor.
  try
  {
    mProcessor = Query<v3_audio_processor>(mComponent, v3_audio_processor_iid, "audio processor");
    mController = Query<v3_edit_controller>(mComponent, v3_edit_controller_iid, "controller");
    mInfoListener = Query<v3_info_listener>(mComponent, v3_info_listener_iid, "channel context");
    mStatus = Query<stavemark_instance_status>(mComponent, stavemark_instance_status_iid, "status");
    mControls = std::make_unique<HostControls>(mController.get());
    // From here the instance sends its edits and restarts to this host's controls.
    mController->set_component_handler(mController.get(), mControls->Handler());
  }
  catch (...)
  {
    v3_cpp_obj_terminate(mComponent.get());
    throw;
  }
}

HostedInstance::~HostedInstance()
{
  if (mActive)
  {
    mProcessor->set_processing(mProcessor.get(), false);
    mComponent->set_active(mComponent.get(), false);
  }
  v3_cpp_obj_terminate(mComponent.get());
}

bool HostedInstance::setupProcessing(double sampleRate, int maxBlockFrames, int channels)
{
  if (mActive)
  {
    mProcessor->set_processing(mProcessor.get(), false);
    mComponent->set_active(mComponent.get(), false);
    mActive = false;
  }
  v3_speaker_arrangement arrangement =
      channels == 1 ? vst3::kSpeakerMono : channels == 2 ? vst3::kSpeakerStereo : 0;
  v3_speaker_arrangement outputArrangement = arrangement;
  v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, maxBlockFrames, sampleRate};
  // The first refusal stops the chain, leaving the instance inactive and returning false.
  if (mProcessor->set_bus_arrangements(mProcessor.get(), &arrangement, 1, &outputArrangement, 1) !=
          vst3::kResultOk ||
      mProcessor->setup_processing(mProcessor.get(), &setup) != vst3::kResultOk ||
      mComponent->set_active(mComponent.get(), true) != vst3::kResultOk)
    return false;
  mActive = true;
  mProcessor->set_processing(mProcessor.get(), true);
  return true;
}

double HostedInstance::normalizedParameter(v3_param_id id, double plainValue)
{
  return mController->plain_parameter_to_normalised(mController.get(), id, plainValue);
}

bool HostedInstance::setParameter(v3_param_id id, double plainValue)
{
  return mController->set_parameter_normalised(mController.get(), id,
                                               normalizedParameter(id, plainValue)) ==
         vst3::kResultOk;
}

double HostedInstance::parameter(v3_param_id id)
{
  return mController->normalised_parameter_to_plain(
      mController.get(), id, mController->get_parameter_normalised(mController.get(), id));
}

void HostedInstance::setTrackName(const std::string& name)
{
  TrackContext context(name);
  mInfoListener->set_channel_context_infos(mInfoListener.get(), context.Interface());
}

std::vector<std::uint8_t> HostedInstance::saveState()
{
  MemoryStream stream;
  if (mComponent->get_state(mComponent.get(), stream.Interface()) != vst3::kResultOk)
    throw HostRunError("the instance could not save its state");
  return stream.bytes();
}

bool HostedInstance::restoreState(const std::vector<std::uint8_t>& state)
{
  MemoryStream stream(state);
  // The stream starts at position 0, so the component reads the state from its first byte.
  return mComponent->set_state(mComponent.get(), stream.Interface()) == vst3::kResultOk;
}

nlohmann::json HostedInstance::status()
{
  MemoryStream stream;
  if (mStatus->get_status_json(mStatus.get(), stream.Interface()) != vst3::kResultOk)
    throw HostRunError("the instance could not report its status");
  // Parsed without exceptions; a malformed record becomes a discarded value, reported as an error.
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
  // Bytes 0 to 3 form a little-endian length: 05 00 00 00 gives 5, so the JSON is bytes 4 to 8.
  for (int i = 3; i >= 0; --i)
    length = (length << 8) | state[static_cast<std::size_t>(i)];
  // Written as a subtraction so a huge length cannot overflow; the size is at least 4 here.
  if (length > state.size() - 4)
    return nullptr;
  const auto* text = reinterpret_cast<const char*>(state.data() + 4);
  auto document = nlohmann::json::parse(text, text + length, nullptr, false);
  // A text that is not JSON also yields null.
  return document.is_discarded() ? nlohmann::json() : document;
}
