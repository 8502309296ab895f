#pragma once

#include "host/hosting/host_controls.h"
#include "platform/nonblocking.h"
#include "platform/vst3/interface_ptr.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One plug-in instance as the host holds it: the interfaces it obtained from the instance and
// the calls a host makes on them, through the VST 3 life cycle (initialized with the host's
// context on creation; set up, arranged and activated for processing; deactivated and
// terminated when it goes). Everything but process() belongs to the host's main thread.
class HostedInstance
{
public:
  // Takes over the instance's component, initializes it with the host's context and obtains
  // its other interfaces. Throws HostRunError when it refuses or lacks one.
  HostedInstance(vst3::Ptr<v3_component> component, v3_funknown** context);
  ~HostedInstance();
  HostedInstance(const HostedInstance&) = delete;
  HostedInstance& operator=(const HostedInstance&) = delete;

  // Deactivates the instance if it is active, gives it its buses (mono or stereo), the sample
  // rate and the largest block, and activates it for processing. False when it refuses.
  bool setupProcessing(double sampleRate, int maxBlockFrames, int channels);

  // One block on the audio thread.
  vst3::tresult process(v3_process_data& data) STAVEMARK_NONBLOCKING
  {
    return mProcessor->process(mProcessor.get(), &data);
  }

  // Sets parameter id to a plain value (dB, index, ...), as the host's main thread does.
  bool setParameter(v3_param_id id, double plainValue);
  double parameter(v3_param_id id);
  double normalizedParameter(v3_param_id id, double plainValue);

  // Announces the track's name through the channel context.
  void setTrackName(const std::string& name);

  // The state as the host saves it with a project, and restoring it.
  std::vector<std::uint8_t> saveState();
  bool restoreState(const std::vector<std::uint8_t>& state);

  // The instance's status record.
  nlohmann::json status();

  // The host's copy of the parameter values, which the instance keeps up to date; its
  // component handler is the instance's until another one is set.
  HostControls& controls() { return *mControls; }

  const vst3::Ptr<v3_component>& component() const { return mComponent; }
  const vst3::Ptr<v3_audio_processor>& processor() const { return mProcessor; }
  const vst3::Ptr<v3_edit_controller>& controller() const { return mController; }

private:
  // Outlives the instance, which may hold its component handler until it goes.
  std::unique_ptr<HostControls> mControls;
  vst3::Ptr<v3_component> mComponent;
  vst3::Ptr<v3_audio_processor> mProcessor;
  vst3::Ptr<v3_edit_controller> mController;
  vst3::Ptr<v3_info_listener> mInfoListener;
  vst3::Ptr<stavemark_instance_status> mStatus;
  bool mActive = false;
};

// The plug-in's own document inside a saved state: a 32-bit little-endian length, then the
// JSON text. Null when the state does not hold one.
nlohmann::json StateDocument(const std::vector<std::uint8_t>& state);
