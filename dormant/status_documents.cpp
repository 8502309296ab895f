/*
 * Builds JSON status documents and sends each through the delegate: one for a single instance, one
 * for a group, and one listing the instances not yet ready. The instance and group documents take
 * every field from their arguments, with null strings turned into empty ones. The pending document
 * reads the shared status records under the snapshot mutex. The idle handler swaps those records
 * under the same mutex, so this document always sees a whole list and never a half-replaced one.
 */
#include "plugin/brimel_stavemark.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace
{

// Building a std::string from a null pointer is undefined behaviour, so null maps to the empty
// string instead.
std::string Text(const char* text)
{
  return text ? text : "";
}

} // namespace

void BrimelStavemark::BuildInstanceStatusJSON(int logID, const char* group, int groupID,
                                              const char* trackName, int sourceHint, bool linked,
                                              bool ready, const char* learnState,
                                              const char* lastReason, double captured,
                                              double playback, double targetGain,
                                              double effectiveGain, double analysisLUFS)
{
  // The output's key order comes from nlohmann::json's default object type, which sorts its keys,
  // and not from the order of this list.
  SendJSONFromDelegate(nlohmann::json{{"type", "instance"},
                                     {"logID", logID},
                                     {"group", Text(group)},
                                     {"groupID", groupID},
                                     {"trackName", Text(trackName)},
                                     {"sourceHint", sourceHint},
                                     {"linked", linked},
                                     {"ready", ready},
                                     {"learnState", Text(learnState)},
                                     {"captured", captured},
                                     {"playback", playback},
                                     {"targetGain", targetGain},
                                     {"effectiveGain", effectiveGain},
                                     {"analysisLUFS", analysisLUFS},
                                     {"lastReason", Text(lastReason)}});
}

void BrimelStavemark::BuildGroupStatusJSON(int groupID, int linked, int ready, const char* preset,
                                           const char* reference, const char* lastAction,
                                           double refSourceDB, double refBandLUFS,
                                           double refBandOutputLUFS, double targetLUFS,
                                           double gapLUFS)
{
  SendJSONFromDelegate(nlohmann::json{{"type", "group"},
                                     {"groupID", groupID},
                                     {"linked", linked},
                                     {"ready", ready},
                                     {"preset", Text(preset)},
                                     {"reference", Text(reference)},
                                     {"refSourceDB", refSourceDB},
                                     {"refBandLUFS", refBandLUFS},
                                     {"refBandOutputLUFS", refBandOutputLUFS},
                                     {"targetLUFS", targetLUFS},
                                     {"gapLUFS", gapLUFS},
                                     {"lastAction", Text(lastAction)}});
}

void BrimelStavemark::BuildPendingLearnJSON()
{
  // The type tag is set before the lock is taken; only the walk over the shared records needs the
  // mutex.
  nlohmann::json document{{"type", "pending"}};
  {
    std::lock_guard lock(mSnapshotMutex);
    nlohmann::json pending = nlohmann::json::array();
    for (const InstanceStatus& status : mStatusRecords)
    {
      // Ready instances are skipped, so an empty array means every collected record is ready, or
      // that no records were collected.
      if (status.ready)
        continue;
      pending.push_back({{"logID", status.logID},
                         {"trackName", status.trackName},
                         {"groupID", status.groupID},
                         {"linked", status.linked},
                         {"learnState", status.learnState},
                         {"playback", status.playback},
                         {"captured", status.captured},
                         {"lastReason", status.lastReason}});
    }
    // Moved rather than copied, which keeps the time spent holding the lock short.
    document["pending"] = std::move(pending);
  }
  // Sent after the lock is released, so the delegate call never runs while the snapshot mutex is
  // held.
  SendJSONFromDelegate(document);
}
