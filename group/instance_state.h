#pragma once

#include "analysis/learn_result.h"
#include "group/gain_hand_over.h"
#include "group/group_types.h"
#include "group/reset_handshake.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The learn result as an instance publishes it to other threads: one atomic per field.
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

// What an instance shares with the group registry: the audio thread, the host's main thread
// and the group monitor meet in these members. Every member is atomic unless its comment says
// who alone touches it. The plug-in derives from it; the registry knows instances only as this.
class InstanceState
{
public:
  InstanceState() = default;
  InstanceState(const InstanceState&) = delete;
  InstanceState& operator=(const InstanceState&) = delete;

  // Monitor thread, holding mLearnMutex: takes the engine's finished offline analysis and
  // publishes its result, unless the engine section is held elsewhere.
  virtual void CollectFinishedAnalysis() = 0;
  // Monitor thread, holding mLearnMutex while it completes a reset: the engine and the
  // published learn state forget the result, and the instance learns again at unity.
  virtual void ForgetLearnForReset() = 0;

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
  std::atomic<bool> mLearnArmed{true};
  std::atomic<bool> mLearnStoppedByUser{false};
  ResetHandshake mResetState;
  std::atomic<bool> mLearned{false};
  std::atomic<bool> mRestorePending{false};
  std::atomic<bool> mStatusChanged{false};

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
  std::uint64_t mReportedCallCount = 0;  // group monitor only

  PublishedLearnResult mLearnResult;

  // Gain.
  std::atomic<double> mEngineGainDB{0.0};
  std::atomic<double> mGroupMatchedGainDB{0.0};
  std::atomic<bool> mGroupApplied{false};
  GainHandOver mOutputGain;
  std::atomic<double> mCurrentGainDB{0.0};
  std::atomic<bool> mGainSettled{false};

  // Source offsets, indexed by ESource (parameters kSourceOffset0 + i).
  SourceOffsets mSourceOffsets{};
  SourceOffsets mAppliedSourceOffsets{};
  SourceOffsets mRestoredSourceOffsets{};
  std::atomic<std::uint32_t> mOffsetDirtyMask{0};
  std::atomic<std::uint32_t> mOffsetPushMask{0};
  std::atomic<bool> mRestoredOffsetsPending{false};
  std::atomic<int> mAppliedOffsetsGroup{1};
  std::atomic<bool> mDeferOffsetEdits{false};

  // Editor requests, identity and locks.
  std::atomic<bool> mSnapshotRequested{false};
  std::string mTrackName;  // under mInstanceMutex
  std::atomic<int> mSourceHint{-1};
  std::atomic<std::uint64_t> mLogID{0};
  std::mutex mInstanceMutex;
  std::mutex mLearnMutex;

protected:
  ~InstanceState() = default;
};

// How the registry reads an instance's group and learn state; every read is atomic.

inline constexpr int kFirstGroup = 1;
inline constexpr int kLastGroup = 8;

inline int GroupOf(const InstanceState& instance)
{
  return std::clamp(instance.mGroupID.load(), kFirstGroup, kLastGroup);
}

// A learn reset is under way: requested, waiting for its completion or completing.
inline bool IsResetting(const InstanceState& instance)
{
  return instance.mResetState.isResetting();
}

// Holds a result and is not armed for a new learn.
inline bool HasLearned(const InstanceState& instance)
{
  return instance.mLearned && !instance.mLearnArmed;
}

// Counts towards its group's readiness: learned, no reset, and the result still matches the
// track type.
inline bool IsReady(const InstanceState& instance)
{
  return !IsResetting(instance) && HasLearned(instance) && !instance.mTrackTypeChanged;
}
