#pragma once

#include "analysis/capture_progress.h"
#include "analysis/learn_result.h"
#include "group/instance_status.h"
#include "platform/plugin_base.h"
#include "plugin/stavemark_types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ProcessingEngine;

// The learn result as the plug-in publishes it to other threads: one atomic per field.
struct PublishedLearnResult
{
  std::atomic<double> momentaryLUFS{-100.0};
  std::atomic<double> inputNormalizationDB{0.0};
  std::atomic<double> referenceBandLUFS{-100.0};
  std::atomic<int> referenceBandIndex{-1};
  std::atomic<double> sourceBoostDB{0.0};
  std::atomic<int> source{0};
  std::atomic<int> detectedSource{0};

  void Store(const LearnResult& result);
  LearnResult Load() const;
  void Clear();
};

using SourceOffsets = std::array<std::atomic<double>, kNumSources>;

// Decibels to a linear factor (ln 10 / 20 per dB).
inline constexpr double kDBToLinear = 0.1151292546497;

// The plug-in: one object per instance. The audio thread, the host's main thread and the
// group monitor share the members below; every member is atomic unless its comment says
// who alone touches it. The group registry, the state chunk and the editor read and write
// them directly, so they are public.
class BrimelStavemark : public iplug::Plugin
{
public:
  explicit BrimelStavemark(const iplug::InstanceInfo& info);
  ~BrimelStavemark() override;

  // Audio path.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) STAVEMARK_NONBLOCKING override;
  void OnReset() override;
  // Copies the engine's learn result / capture progress into the members. Run by whoever
  // holds the engine section (mResetState 2).
  void PublishLearnResult();
  void PublishCaptureProgress();
  // The engine section of the reset handshake, held by the audio block and by the group
  // monitor's engine work: enter by turning 0 into 2; leaving turns 2 back into 0, or completes
  // the audio side of a reset requested meanwhile (3 into 4).
  bool TryEnterEngineSection();
  void LeaveEngineSection();

  // Parameter changes.
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
  // Shows a preset the group chose in parameter 2; audio block and idle tick alike.
  void ApplyPendingGroupPreset();
  void ClampSourceOffsets();
  // Rounds v to the parameter's step, clamps it and stores it; the host is not told.
  void SetParamValue(int paramIdx, double v) { GetParam(paramIdx)->Set(v); }

  // Asks the registry to reset learning for the whole group, or for this instance alone, and
  // asks the editor for a fresh snapshot.
  void RequestGroupLearnReset(int group, bool thisInstanceOnly);

  // Preferences file: the UI mode.
  int LoadPreferences();
  void SavePreferences(int mode);

  // VST 3 controller: the reserved parameters are hidden in deliverables that say so.
  std::int32_t getParameterCount() override;
  vst3::tresult getParameterInfo(std::int32_t index, vst3::ParameterInfo& info) override;

  // State chunk: the saved document behind its length, and the restore from it.
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;

  // VST 3 channel context: the host's track name and the source class it suggests.
  vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override;

  // The instance's status record, as the registry builds it for the editor's overview, as one
  // JSON object for a host that asks for it. Main thread.
  bool WriteStatusJSON(std::string& json) override;

  // Members that nothing calls yet, defined in dormant/ and built into the AAX modules only.
  // The same switches as the page's start-learn and stop-learn actions.
  void EnableBackgroundAnalysis();
  void DisableBackgroundAnalysis();
  // The group monitor's collection step for this instance alone.
  void BackgroundAnalysisTick();
  // Returns to the unlearned state at once, as a completed reset does. Takes no lock: only
  // where no learn step can run at the same time. mLearned keeps its value.
  void ResetLearnState();
  // Status documents for the editor; an absent text is written as "".
  void BuildInstanceStatusJSON(int logID, const char* group, int groupID, const char* trackName,
                               int sourceHint, bool linked, bool ready, const char* learnState,
                               const char* lastReason, double captured, double playback,
                               double targetGain, double effectiveGain, double analysisLUFS);
  void BuildGroupStatusJSON(int groupID, int linked, int ready, const char* preset,
                            const char* reference, const char* lastAction, double refSourceDB,
                            double refBandLUFS, double refBandOutputLUFS, double targetLUFS,
                            double gapLUFS);
  // The records of mStatusRecords that are not ready.
  void BuildPendingLearnJSON();
  // The track name, copied under mInstanceMutex.
  std::string CopyStatusText();
  // The call stack, one symbolised line per frame, on file descriptor 1. macOS module only.
  void PrintStackTrace();

  // Parameter mirrors and requests.
  std::atomic<int> mTrackType{kTrackAuto};
  std::atomic<int> mPendingTrackType{-1};
  std::atomic<bool> mTrackTypeChanged{false};
  std::atomic<double> mLearnThresholdDB{-50.0};
  std::atomic<int> mGroupID{1};
  std::atomic<int> mGroupPreset{kPresetBalanced};
  std::atomic<int> mPresetRequest{-1};
  std::atomic<bool> mGroupPresetChanged{false};
  std::atomic<bool> mGroupChanged{false};
  std::atomic<bool> mSourceChanged{false};

  // Learn state.
  std::unique_ptr<ProcessingEngine> mEngine;
  std::atomic<bool> mLearnArmed{true};
  std::atomic<bool> mLearnStoppedByUser{false};
  // 0 idle, 1 reset requested while idle, 2 an engine section runs, 3 reset requested during
  // a section, 4 the section has let go, 5 the monitor completes the reset.
  std::atomic<int> mResetState{0};
  std::atomic<bool> mLearned{false};
  std::atomic<bool> mRestorePending{false};
  std::atomic<bool> mStatusChanged{false};
  std::atomic<int> mProgressBucket{-1};

  // Capture progress published by the audio thread.
  std::atomic<double> mPlaybackSeconds{0.0};
  std::atomic<double> mCapturedSeconds{0.0};
  std::atomic<double> mCapturePeakDB{-100.0};
  std::atomic<int> mCaptureReason{0};
  std::atomic<int> mCaptureFailure{0};
  std::atomic<bool> mCaptureQueued{false};
  std::atomic<int> mAnalyzerStage{0};
  std::atomic<int> mCandidateBandIndex{-1};
  std::atomic<double> mCandidateBandLUFS{-100.0};
  std::atomic<bool> mReferenceInvalid{false};
  std::atomic<bool> mTransportRunning{false};
  std::atomic<std::uint64_t> mProcessCallCount{0};
  std::uint64_t mReportedCallCount = 0; // group monitor only

  PublishedLearnResult mLearnResult;

  // Gain.
  std::atomic<double> mEngineGainDB{0.0};
  std::atomic<double> mGroupMatchedGainDB{0.0};
  std::atomic<bool> mGroupApplied{false};
  std::atomic<double> mPendingGainDB{0.0};
  std::atomic<bool> mPendingGainApply{false};
  std::atomic<double> mAppliedGainDB{0.0};
  std::atomic<double> mOutputGainLinear{1.0};
  double mCurrentGainLinear = 1.0; // audio thread only
  std::atomic<double> mCurrentGainDB{0.0};
  std::atomic<double> mGainSmoothing{0.999};
  std::atomic<bool> mGainSettled{false};
  std::atomic<int> mLastChannelCount{2};
  std::atomic<int> mLastBlockSize{512};
  std::atomic<int> mLastSampleRate{44100};

  // Source offsets, indexed by ESource (parameters kSourceOffset0 + i).
  SourceOffsets mSourceOffsets{};
  SourceOffsets mAppliedSourceOffsets{};
  SourceOffsets mRestoredSourceOffsets{};
  std::atomic<std::uint32_t> mOffsetDirtyMask{0};
  std::atomic<std::uint32_t> mOffsetPushMask{0};
  std::atomic<bool> mRestoredOffsetsPending{false};
  std::atomic<int> mAppliedOffsetsGroup{1};
  std::atomic<bool> mDeferOffsetEdits{false};

  // Editor, identity and locks.
  std::atomic<bool> mSnapshotRequested{false};
  std::atomic<bool> mUIOpen{false};
  int mDark = 0;          // main thread only
  std::string mTrackName; // under mInstanceMutex
  std::atomic<int> mSourceHint{-1};
  std::atomic<bool> mSourceHintChanged{false};
  std::atomic<std::uint64_t> mLogID{0};
  std::vector<std::string> mPresetNames;      // main thread only
  std::vector<InstanceStatus> mStatusRecords; // under mSnapshotMutex
  std::mutex mInstanceMutex;
  std::mutex mLearnMutex;
  std::mutex mSnapshotMutex;
  std::mutex mPreferencesMutex;

private:
  void InitParameters();
  // The reset steps: records the host's format and hands it to the engine.
  void ApplyFormat();
  bool FormatDiffers() const;
  // Steps of the learn section; each returns whether it changed the learn status.
  bool InstallRestoredResult();
  bool ApplyTrackTypeChange();
  void FeedLearn(double** inputs, int nFrames, bool playing, bool statusChanged);
  void ApplyPendingGain();
  void ApplyOutputGain(double** inputs, double** outputs, int nFrames, int channels);
  void PublishCaptureProgress(const CaptureProgress& progress);
};

// Creates one instance under the process-wide creation mutex. Throws what construction throws.
std::unique_ptr<BrimelStavemark> MakePlug(const iplug::InstanceInfo& info);
