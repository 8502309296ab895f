/*
 * Builds one flat JSON object from an InstanceStatus, with one key per field, each key spelled
 * like its field.
 */
#include "group/instance_status_json.h"

nlohmann::json InstanceStatusJSON(const InstanceStatus& status)
{
  // nlohmann::json objects keep their keys sorted, so the written object lists the keys
  // alphabetically, not in the order given here.
  return nlohmann::json{{"logID", status.logID},           {"groupID", status.groupID},
                        {"linked", status.linked},         {"ready", status.ready},
                        {"applied", status.applied},       {"resetting", status.resetting},
                        {"sourceHint", status.sourceHint}, {"trackType", status.trackType},
                        {"preset", status.preset},         {"trackName", status.trackName},
                        {"learnState", status.learnState}, {"captured", status.captured},
                        {"playback", status.playback},     {"effectiveGain", status.effectiveGain},
                        {"targetGain", status.targetGain}, {"analysisLUFS", status.analysisLUFS},
                        {"lastReason", status.lastReason}};
}
