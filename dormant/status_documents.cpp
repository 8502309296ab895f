#include "plugin/brimel_stavemark.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace
{

constexpr int kMsgTagJSON = -1;

std::string Base64(std::string_view bytes)
{
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3)
  {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 3; ++k)
      word = (word << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      text += k <= n ? kAlphabet[(word >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

// Sends a document to the page as the editor's JSON messages travel: compact text, base64,
// in an arbitrary message with the JSON tag.
void SendDocument(BrimelStavemark& plugin, const nlohmann::json& document)
{
  const std::string encoded = Base64(document.dump());
  plugin.EvaluateJavaScript("SAMFD(" + std::to_string(kMsgTagJSON) + ", " +
                            std::to_string(encoded.size() + 1) + ", \"" + encoded + "\")");
}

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
  SendDocument(*this, nlohmann::json{{"type", "instance"},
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
  SendDocument(*this, nlohmann::json{{"type", "group"},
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
  nlohmann::json document{{"type", "pending"}};
  {
    std::lock_guard lock(mSnapshotMutex);
    nlohmann::json pending = nlohmann::json::array();
    for (const InstanceStatus& status : mStatusRecords)
    {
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
    document["pending"] = std::move(pending);
  }
  SendDocument(*this, document);
}
