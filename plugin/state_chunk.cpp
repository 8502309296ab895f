#include "analysis/learn_rules.h"
#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "plugin/brimel_stavemark.h"
#include "plugin/parameter_table.h"
#include "plugin/state_document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace
{
constexpr double kDefaultThresholdDB = kParamTable[kLearnThreshold].defaultValue;
constexpr double kReserved5Value = kParamTable[kReserved5].defaultValue;

ParamNames NamesOf(const BrimelStavemark& plug)
{
  ParamNames names;
  for (int p = 0; p < kNumParams; ++p)
    names[p] = plug.GetParam(p)->Name();
  return names;
}

ParamRanges RangesOf(const BrimelStavemark& plug)
{
  ParamRanges ranges;
  for (int p = 0; p < kNumParams; ++p)
    ranges[p] = {plug.GetParam(p)->GetMin(), plug.GetParam(p)->GetMax()};
  return ranges;
}

// What a chunk holds from a start position on.
struct ChunkContent
{
  std::optional<RestoredState> document;  // empty for a parameter list
  int endPos = -1;                        // -1: neither, so the chunk is refused
};

ChunkContent ReadChunk(const BrimelStavemark& plug, const iplug::IByteChunk& chunk, int startPos)
{
  const std::span<const std::uint8_t> bytes(chunk.GetData(),
                                            static_cast<std::size_t>(chunk.Size()));
  if (const auto framed = ReadFramedText(bytes, startPos))
    if (auto document = ReadStateDocument(framed->text, NamesOf(plug)))
      return {std::move(document), framed->endPos};
  return {std::nullopt, ParameterListEnd(bytes, startPos, RangesOf(plug))};
}

void SetOffsetParamsToZero(BrimelStavemark& plug)
{
  for (int i = 0; i < kNumSources; ++i)
    plug.SetParamValue(kSourceOffset0 + i, 0.0);
}

// The engine forgets its learn. Without the engine section a reset is under way, and its
// completion resets the engine.
void ForgetEngineLearn(BrimelStavemark& plug, bool engineSectionHeld)
{
  if (plug.mEngine && engineSectionHeld)
    plug.mEngine->resetLearn();
}

// The learned gain of a restored result (its reference band is valid), as the engine computes
// it once it holds the result.
double RestoredEngineGainDB(const LearnResult& r)
{
  const double bandTargetLUFS =
    learn_rules::kBandTargetLUFS[static_cast<std::size_t>(r.referenceBandIndex)];
  return LearnedGainDB(
    LearnedGainInputsFor(r, bandTargetLUFS, kOutputTargetLUFS, kOutputGainLimitDB));
}

// Restores a readable document; true when its learn result is back in force.
bool RestoreDocument(BrimelStavemark& plug, const RestoredState& restored, bool engineSectionHeld)
{
  // Defaults for what the document does not name.
  plug.SetParamValue(kOffsetType, kSourceDrums);
  SetOffsetParamsToZero(plug);
  plug.SetParamValue(kGroupPreset, kPresetBalanced);
  plug.SetParamValue(kLearnThreshold, kDefaultThresholdDB);
  plug.SetParamValue(kOutputGain, 0.0);
  for (const int p : {kReserved3, kTrackType, kReserved7, kReserved8})
    plug.SetParamValue(p, 0.0);

  for (int p = 0; p < kNumParams; ++p)
    if (const auto& value = restored.paramValues[p])
      plug.SetParamValue(p, *value);

  const int preset = restored.groupPreset.value_or(
    std::clamp(plug.GetParam(kGroupPreset)->Int(), 0, kNumGroupPresets - 1));
  plug.SetParamValue(kGroupPreset, preset);
  plug.mGroupPreset = preset;
  plug.mPresetRequest = -1;
  plug.mGroupPresetChanged = false;

  plug.SetParamValue(kReserved5, kReserved5Value);
  plug.mLearnThresholdDB = plug.GetParam(kLearnThreshold)->Value();
  plug.mGroupID = plug.GetParam(kGroupID)->Int();
  plug.mTrackType = plug.GetParam(kTrackType)->Int();
  plug.mGainSettled = false;
  plug.SetParamValue(kReserved4, 0.0);
  plug.mGroupApplied = false;
  plug.mGroupChanged = false;
  plug.mSourceChanged = false;
  plug.mOutputGain.pending = false;
  const double savedGainDB = plug.GetParam(kOutputGain)->Value();
  plug.mOutputGain.apply(savedGainDB);
  plug.SetBypassed(plug.GetParam(kBypass)->Bool());
  plug.mRestorePending = false;
  plug.mLearned = false;

  if (restored.learnResult && plug.mEngine)
  {
    const LearnResult& result = *restored.learnResult;
    plug.mLearnResult.Store(result);
    plug.mEngineGainDB = RestoredEngineGainDB(result);
    plug.mGroupApplied = false;
    const double gainDB = std::clamp(savedGainDB, -kOutputGainLimitDB, kOutputGainLimitDB);
    plug.SetParamValue(kOutputGain, gainDB);
    plug.mOutputGain.apply(gainDB);
    plug.mLearned = true;
    plug.mLearnArmed = false;
    plug.mRestorePending = true;  // last: the next block installs the result in the engine
    return true;
  }

  ForgetEngineLearn(plug, engineSectionHeld);
  plug.mEngineGainDB = 0.0;
  plug.SetParamValue(kOutputGain, 0.0);
  plug.mOutputGain.returnToUnity();
  plug.mLearnArmed = true;
  return false;
}

// The framework's plain list of parameter values, as builds without the document wrote it.
// The instance learns again.
void RestoreParameterList(BrimelStavemark& plug, const iplug::IByteChunk& chunk, int startPos,
                          bool engineSectionHeld)
{
  plug.SetParamValue(kLearnThreshold, kDefaultThresholdDB);
  plug.UnserializeParams(chunk, startPos);
  plug.SetParamValue(kLearnThreshold, kDefaultThresholdDB);
  plug.mLearnThresholdDB = kDefaultThresholdDB;

  plug.mRestorePending = false;
  plug.mLearned = false;
  ForgetEngineLearn(plug, engineSectionHeld);
  plug.mLearnArmed = true;

  plug.SetParamValue(kGroupPreset, kPresetBalanced);
  plug.mGroupPreset = kPresetBalanced;
  plug.mPresetRequest = -1;
  plug.mGroupPresetChanged = false;

  plug.SetParamValue(kReserved3, 0.0);
  plug.SetParamValue(kReserved5, kReserved5Value);
  plug.SetParamValue(kOffsetType, kSourceDrums);
  SetOffsetParamsToZero(plug);

  plug.SetParamValue(kGroupID, std::clamp(std::trunc(plug.GetParam(kGroupID)->Value()), 1.0, 8.0));
  for (const int p : {kTrackType, kReserved7, kReserved8})
    plug.SetParamValue(p, 0.0);
  plug.mTrackType = kTrackAuto;
  plug.mGroupID = plug.GetParam(kGroupID)->Int();

  plug.mGainSettled = false;
  plug.mGroupApplied = false;
  plug.mGroupChanged = false;
  plug.mSourceChanged = false;
  plug.mOutputGain.pending = false;
  plug.mEngineGainDB = 0.0;

  plug.SetParamValue(kReserved4, 0.0);
  plug.SetParamValue(kOutputGain, 0.0);
  plug.mOutputGain.returnToUnity();
  plug.SetBypassed(plug.GetParam(kBypass)->Bool());
}

// The engine section for a restore, which holds mLearnMutex: of the section's other holders
// only an audio block can be inside, and it leaves within one block. Should it not, the engine
// is handed to a reset instead. False when a reset is under way; its completion then resets
// the engine.
bool EnterEngineSectionForRestore(BrimelStavemark& plug)
{
  constexpr int kAttempts = 200;
  for (int attempt = 0;; ++attempt)
  {
    if (plug.TryEnterEngineSection())
      return true;
    if (plug.mResetState.isResetting())
      return false;
    if (attempt >= kAttempts && plug.mResetState.handSectionToReset())
      return false;
    if (attempt < kAttempts)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
}  // namespace

bool BrimelStavemark::SerializeState(iplug::IByteChunk& chunk) const
{
  SavedState state;
  for (int p = 0; p < kNumParams; ++p)
    state.paramValues[p] = GetParam(p)->Value();

  const bool learned = mLearned.load();
  state.paramValues[kOutputGain] = learned ? mOutputGain.appliedDB.load() : 0.0;
  state.groupPreset = mGroupPreset.load();
  state.paramValues[kGroupPreset] = state.groupPreset;
  state.paramValues[kTrackType] = mTrackType.load();
  // An offset being edited is saved as edited, not as the group last agreed on it.
  const std::uint32_t dirty = mOffsetDirtyMask.load();
  for (int i = 0; i < kNumSources; ++i)
    state.paramValues[kSourceOffset0 + i] =
      (dirty >> i) & 1u ? mSourceOffsets[i].load() : mAppliedSourceOffsets[i].load();

  state.version = GetIdentity().versionText;
  if (learned)
    state.learnResult = mLearnResult.Load();
  state.groupApplied = mGroupApplied.load();

  const std::string text = WriteStateDocument(state, NamesOf(*this));
  chunk.Put(static_cast<std::int32_t>(text.size()));
  chunk.PutBytes(text.data(), text.size());
  return true;
}

int BrimelStavemark::RestorableStateEnd(const iplug::IByteChunk& chunk, int startPos) const
{
  return ReadChunk(*this, chunk, startPos).endPos;
}

int BrimelStavemark::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  // A chunk cut short, damaged or foreign would put values no one saved into the instance:
  // it is refused before anything changes.
  const ChunkContent content = ReadChunk(*this, chunk, startPos);
  if (content.endPos < 0)
    return -1;

  // The monitor sees the instance either before or after the whole restore, and the audio
  // thread skips its learn section while the restore holds the engine section.
  std::lock_guard learnLock(mLearnMutex);
  const auto registryLock = GetGroupRegistry().lock();
  const bool engineSectionHeld = EnterEngineSectionForRestore(*this);

  mPendingTrackType = -1;
  bool learnRestored = false;
  if (content.document)
    learnRestored = RestoreDocument(*this, *content.document, engineSectionHeld);
  else
    RestoreParameterList(*this, chunk, startPos, engineSectionHeld);

  ClampSourceOffsets();
  if (learnRestored)
    mGroupChanged = true;  // the monitor re-evaluates the group and applies its gain again
  mTrackTypeChanged = mTrackType != kTrackAuto || mSourceHintChanged || mLearnArmed;

  if (engineSectionHeld)
    LeaveEngineSection();
  return content.endPos;
}
