/*
 * Handles the editor opening and closing. On open it sends every parameter value, the editor info
 * document, the user preset list and an instance snapshot, and then marks the UI open so that idle
 * ticks start sending snapshots and notices.
 */
#include "editor/editor_documents.h"
#include "platform/user_folder.h"
#include "plugin/brimel_stavemark.h"

#include <nlohmann/json.hpp>

namespace
{

void SendDocument(BrimelStavemark& plugin, int msgTag, const nlohmann::json& document)
{
  // Indent -1 gives compact text; invalid UTF-8 is replaced instead of making dump throw.
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  plugin.SendArbitraryMsgFromDelegate(msgTag, static_cast<int>(text.size()), text.data());
}

} // namespace

void BrimelStavemark::OnUIOpen()
{
  // Cleared so that an already learned instance sends its notice again to the newly opened page.
  mLearnedNoticeSent = false;
  PushChangedOffsetParams();
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
    SendParameterValueFromDelegate(paramIdx, GetNormalized(paramIdx), true);

  EditorInfoFacts facts;
  facts.dark = mDark;
  for (int preset = 0; preset < NPresets(); ++preset)
    facts.factoryPresets.push_back(GetPresetName(preset));
  facts.numChans = mLastChannelCount;
  facts.trackName = GetTrackName();
  facts.version = GetIdentity().versionText;
  SendDocument(*this, iplug::kMsgTagEditorInfo, EditorInfoDocument(facts));

  ScanUserPresets();
  SendDocument(*this, iplug::kMsgTagPresetList, nlohmann::json(mPresetNames));

  mUIOpen = true;
  // The snapshot sent here uses the records from the last collection; the request makes the next
  // idle tick collect fresh statuses and send again.
  mSnapshotRequested = true;
  SendInstanceSnapshot();
}

void BrimelStavemark::OnUIClose()
{
  mUIOpen = false;
}

void BrimelStavemark::ScanUserPresets()
{
  mPresetNames = ScanPresetFolder(UserDataFolder(kPluginName));
}

void BrimelStavemark::SendInstanceSnapshot()
{
  nlohmann::json document;
  {
    std::lock_guard lock(mSnapshotMutex);
    document = InstanceSnapshotDocument(mLogID, mStatusRecords);
  }
  SendJSONFromDelegate(document);
}
