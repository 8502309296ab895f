#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "plugin/brimel_stavemark.h"

#include <nlohmann/json.hpp>

bool BrimelStavemark::WriteStatusJSON(std::string& json)
{
  std::vector<InstanceStatus> statuses;
  GetGroupRegistry().collectStatuses(statuses, this);
  const auto serial = static_cast<std::uint32_t>(mLogID.load());
  for (const InstanceStatus& status : statuses)
  {
    if (status.logID != serial)
      continue;
    // Field names are the keys; a NaN loudness is written as null. The capture's backlog follows
    // the registry's fields: an offline host that plays faster than real time paces by it.
    CaptureProgress capture;
    mEngine->getCaptureProgress(capture);
    json = nlohmann::json{{"logID", status.logID},
                          {"groupID", status.groupID},
                          {"linked", status.linked},
                          {"ready", status.ready},
                          {"applied", status.applied},
                          {"resetting", status.resetting},
                          {"sourceHint", status.sourceHint},
                          {"trackType", status.trackType},
                          {"preset", status.preset},
                          {"trackName", status.trackName},
                          {"learnState", status.learnState},
                          {"captured", status.captured},
                          {"playback", status.playback},
                          {"effectiveGain", status.effectiveGain},
                          {"targetGain", status.targetGain},
                          {"analysisLUFS", status.analysisLUFS},
                          {"lastReason", status.lastReason},
                          {"captureBacklog", capture.backlogSeconds},
                          {"captureRingShare", capture.ringShare}}
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
  }
  return false;
}
