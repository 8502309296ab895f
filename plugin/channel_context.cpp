#include "analysis/log_printf.h"
#include "plugin/brimel_stavemark.h"
#include "plugin/track_name.h"

#include <mutex>

// The host names the mixer track the instance sits on; the name is kept for labels and its
// source class becomes the hint that stands in for an "Auto" Track Type.
vst3::tresult BrimelStavemark::setChannelContextInfos(v3_attribute_list** list)
{
  if (!GetIdentity().classifiesTrackNames)
    return vst3::kNotImplemented;  // deliverables without the listener never learn the name
  const vst3::tresult result = iplug::Plugin::setChannelContextInfos(list);

  const std::string hostName = GetTrackName();
  const std::optional<ESource> hint = ClassifyTrackName(CleanTrackName(hostName));
  const std::string stored = StoredTrackName(hostName);
  {
    std::lock_guard lock(mInstanceMutex);
    mTrackName = stored;
  }
  mSourceHint.exchange(hint ? *hint : -1);
  mSourceHintChanged.exchange(true);
  mTrackTypeChanged = true;  // the next block hands the hint to the engine

  LogPrintf("[BrimelStavemark] track %s (instance #%llu): name classification=%s\n",
            stored.empty() ? "<unavailable>" : stored.c_str(),
            static_cast<unsigned long long>(mLogID.load()), ClassificationWord(hint));
  return result;
}
