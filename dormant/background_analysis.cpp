#include "group/instance_status.h"
#include "group/learn_collection.h"
#include "plugin/brimel_stavemark.h"

void BrimelStavemark::EnableBackgroundAnalysis()
{
  mLearnStoppedByUser = false;
  mLearnArmed.exchange(true);
}

void BrimelStavemark::DisableBackgroundAnalysis()
{
  mLearnStoppedByUser = true;
  mLearnArmed = false;
}

void BrimelStavemark::BackgroundAnalysisTick()
{
  CollectOfflineResult(*this);
}

void BrimelStavemark::ResetLearnState()
{
  // The reset list of a completed reset, ending the handshake as the monitor does.
  ForgetLearnForReset();
  mResetState.finishCompletion();
}

std::string BrimelStavemark::CopyStatusText()
{
  return GetTrackNameCopy(*this);
}
