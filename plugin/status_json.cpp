#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "group/instance_status_json.h"
#include "plugin/brimel_stavemark.h"

bool BrimelStavemark::WriteStatusJSON(std::string& json)
{
  std::vector<InstanceStatus> statuses;
  GetGroupRegistry().collectStatuses(statuses, this);
  const auto serial = static_cast<std::uint32_t>(mLogID.load());
  for (const InstanceStatus& status : statuses)
  {
    if (status.logID != serial)
      continue;
    // The capture's backlog follows the registry's fields: an offline host that plays faster
    // than real time paces by it, and tells a failure of its input from one of its own by the
    // failure code, and a track that cannot be learned by the missing reference band.
    CaptureProgress capture;
    mEngine->getCaptureProgress(capture);
    nlohmann::json document = InstanceStatusJSON(status);
    document["captureBacklog"] = capture.backlogSeconds;
    document["captureRingShare"] = capture.ringShare;
    document["captureFailure"] = capture.failureCode;
    document["captureNoReferenceBand"] = capture.noReferenceBand;
    json = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
  }
  return false;
}
