#pragma once

#include "platform/nonblocking.h"
#include "platform/vst3/api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One plug-in instance as the host holds it: the interfaces it obtained from the instance and
// the calls a host makes on them. Everything but process() belongs to the host's main thread.
class HostedInstance
{
public:
  // Takes over the one reference of processor and obtains the other interfaces.
  explicit HostedInstance(vst3::IAudioProcessor* processor);
  ~HostedInstance();
  HostedInstance(const HostedInstance&) = delete;
  HostedInstance& operator=(const HostedInstance&) = delete;

  bool setupProcessing(double sampleRate, int maxBlockFrames, int channels);

  // One block on the audio thread.
  vst3::tresult process(vst3::ProcessData& data) STAVEMARK_NONBLOCKING
  {
    return mProcessor->process(data);
  }

  // Sets parameter id to a plain value (dB, index, ...), as the host's main thread does.
  bool setParameter(vst3::ParamID id, double plainValue);
  double parameter(vst3::ParamID id);
  double normalizedParameter(vst3::ParamID id, double plainValue);

  // Announces the track's name through the channel context.
  void setTrackName(const std::string& name);

  // One tick of the 50 ms idle timer; idleAt gives the tick its time on the host's own
  // steady clock, in nanoseconds.
  void idle();
  void idleAt(std::int64_t steadyNanoseconds);

  // The state as the host saves it with a project, and restoring it.
  std::vector<std::uint8_t> saveState();
  bool restoreState(const std::vector<std::uint8_t>& state);

  // The instance's status record.
  nlohmann::json status();

  vst3::IEditController& controller() { return *mController; }

private:
  void releaseAll();

  vst3::IAudioProcessor* mProcessor = nullptr;
  vst3::IComponent* mComponent = nullptr;
  vst3::IEditController* mController = nullptr;
  vst3::IInfoListener* mInfoListener = nullptr;
  vst3::ITimer* mTimer = nullptr;
  vst3::IInstanceStatus* mStatus = nullptr;
};

// The plug-in's own document inside a saved state: a 32-bit little-endian length, then the
// JSON text. Null when the state does not hold one.
nlohmann::json StateDocument(const std::vector<std::uint8_t>& state);
