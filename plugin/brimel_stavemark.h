#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/capture_progress.h"
#include "group/instance_state.h"
#include "group/instance_status.h"
#include "platform/plugin_base.h"
#include "plugin/stavemark_types.h"

class MacEditorHost;
class ProcessingEngine;

// The plug-in: one object per instance. What it shares with the group registry is its
// InstanceState; the members below are its own, atomic unless their comment says who alone
// touches them. The state chunk and the editor read and write them directly.
class BrimelStavemark : public iplug::Plugin, public InstanceState
{
public:
  explicit BrimelStavemark(const iplug::InstanceInfo& info);
  ~BrimelStavemark() override;

  // Audio path.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) STAVEMARK_NONBLOCKING override;
  void OnReset() override;
  // Copies the engine's learn result / capture progress into the members. Run by whoever
  // holds the engine section.
  void PublishLearnResult();
  void PublishCaptureProgress();
  // The engine section of the reset handshake, held by the audio block, OnReset, a state
  // restore and the group monitor's engine work. Leaving completes the instance's side of a
  // reset requested meanwhile.
  bool TryEnterEngineSection();
  void LeaveEngineSection();

  // The group monitor's calls, with mLearnMutex held.
  void CollectFinishedAnalysis() override;
  void ForgetLearnForReset() override;

  // Parameter changes.
  // Threads: the audio thread (host automation) and the main thread (editor, state, presets).
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override;
  // Shows a preset the group chose in parameter 2. Threads: audio block and idle tick.
  void ApplyPendingGroupPreset();
  // Brings restored offsets into force and offers them to the group.
  // Threads: main thread (state restore), beside the audio thread and the group monitor.
  void ClampSourceOffsets();
  // Rounds v to the parameter's step, clamps it and stores it; the host is not told.
  // Threads: the audio thread and the main thread.
  void SetParamValue(int paramIdx, double v) { GetParam(paramIdx)->Set(v); }

  // Asks the registry to reset learning for the whole group, or for this instance alone, and
  // asks the editor for a fresh snapshot.
  // Threads: main thread (editor actions), beside the audio thread; the monitor completes it.
  void RequestGroupLearnReset(int group, bool thisInstanceOnly);

  // Preferences file: the UI mode.
  int LoadPreferences();
  void SavePreferences(int mode);

  // VST 3 controller: the reserved parameters are hidden in deliverables that say so.
  std::int32_t getParameterCount() override;
  vst3::tresult getParameterInfo(std::int32_t index, v3_param_info& info) override;

  // State chunk: the saved document behind its length, and the restore from it or from the
  // framework's plain list of parameter values. Any other chunk is refused and changes nothing.
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int RestorableStateEnd(const iplug::IByteChunk& chunk, int startPos) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;

  // VST 3 channel context: the host's track name and the source class it suggests.
  vst3::tresult setChannelContextInfos(v3_attribute_list** list) override;

  // The instance's status record, as the registry builds it for the editor's overview, as one
  // JSON object for a host that asks for it. Main thread.
  bool WriteStatusJSON(std::string& json) override;

  // Editor (main thread). Page messages are validated before the delegate dispatches them;
  // OnMessage takes the page's actions, the learn control and the UI mode.
  void OnMessageFromWebView(const char* jsonText) override;
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  void HandlePageAction(std::string_view text);
  // Makes the page loader the editor-init function: each opening decodes the embedded page and
  // loads it into the web view, keeping nothing between openings.
  void InstallPageLoader();
  // The macOS build's editor host (script queue, loading overlay), its overlay on with a
  // readiness timeout of 5000 ms.
  void InstallMacEditorHost();
  // That host; null in the other builds.
  MacEditorHost* GetMacEditorHost() const { return mMacEditorHost; }
  // Makes the editor's web view a WKWebView with the page's transport, viewport and readiness
  // scripts, wherever the window offers WebKit (the macOS build).
  void InstallWebKitScripts();
  // The Windows web view's document scripts: the page's sender and the key forwarding.
  void InstallWindowsWebViewScripts();
  // Brings a page that reported ready up to date; the idle tick then keeps it so.
  void OnUIOpen() override;
  void OnUIClose() override;
  void OnIdle() override;
  void ScanUserPresets();
  void PushChangedOffsetParams();
  void ApplyPendingTrackType();
  void SendInstanceSnapshot();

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

  // The shared members, not the framework's private ones of the same names.
  using InstanceState::mTrackName;
  using InstanceState::mTransportRunning;

  // The instance's own engine state. Audio thread, or whoever holds the engine section.
  std::unique_ptr<ProcessingEngine> mEngine;
  std::atomic<int> mProgressBucket{-1};
  double mCurrentGainLinear = 1.0;  // audio thread only
  std::atomic<double> mGainSmoothing{0.999};
  std::atomic<int> mLastChannelCount{2};
  std::atomic<int> mLastBlockSize{512};
  std::atomic<int> mLastSampleRate{44100};

  // Editor and preferences.
  std::atomic<bool> mUIOpen{false};
  int mDark = 0;                          // main thread only
  std::atomic<bool> mSourceHintChanged{false};
  std::vector<std::string> mPresetNames;  // main thread only
  bool mLearnedNoticeSent = false;        // main thread only
  std::int64_t mNextSnapshotTime = 0;     // main thread only; steady clock, ns
  std::vector<InstanceStatus> mStatusRecords;  // under mSnapshotMutex
  std::mutex mSnapshotMutex;
  std::mutex mPreferencesMutex;

private:
  MacEditorHost* mMacEditorHost = nullptr; // owned by the delegate
  void InitParameters();
  // Handlers of OnParamChange, one per parameter group.
  void OnSourceOffsetChange(int index);
  void OnOutputGainChange();
  void OnGroupPresetChange();
  void OnGroupIDChange();
  void OnTrackTypeChange();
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
