#include "analysis/processing_engine.h"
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
  if (mEngine)
    mEngine->resetLearn();
  ForgetLearn(*this);
}

std::string BrimelStavemark::CopyStatusText()
{
  return GetTrackNameCopy(*this);
}
