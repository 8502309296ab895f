#pragma once

#include <cstdint>
#include <string>

class InstanceState;

// One instance as the editor's overview shows it, copied so it never refers back to the
// instance. Field names are the keys of the snapshot document.
struct InstanceStatus
{
  std::uint32_t logID = 0;
  std::int32_t groupID = 1;
  bool linked = true;
  bool ready = false;      // learned and not armed for a new learn
  bool applied = false;    // the group's gain is applied
  bool resetting = false;  // a learn reset is under way
  std::int32_t sourceHint = -1;
  std::int32_t trackType = 0;
  std::int32_t preset = 0;
  std::string trackName;
  std::string learnState;
  double captured = 0.0;       // s
  double playback = 0.0;       // s
  double effectiveGain = 0.0;  // dB about to take effect, or reached by the audio thread
  double targetGain = 0.0;     // dB
  double analysisLUFS = 0.0;   // NaN unless ready
  std::string lastReason;
};

// Fills every field of the record from the instance. Call with the registry mutex held.
void BuildInstanceStatus(InstanceState& instance, InstanceStatus& status);

// The instance's track name, copied under its mInstanceMutex.
std::string GetTrackNameCopy(InstanceState& instance);

// How log lines name an instance: the quoted track name with its serial, or the serial alone
// when the host gave no name.
std::string InstanceLabel(InstanceState& instance);

// One word for the instance's learn state: resetting, stopped, waiting audio, learning,
// analyzing, learn failed or ready.
const char* LearnStateText(InstanceState& instance);

// What the last capture did, or what the user should do next.
const char* LastReasonText(InstanceState& instance);
