#include "host/host_session.h"

#include "host/host_error.h"
#include "host/plugin_module.h"
#include "host/progress_line.h"
#include "plugin/stavemark_types.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr auto kIdleInterval = std::chrono::milliseconds(50);

// Less than this much audio above the learn threshold and the instance never closes its capture.
constexpr double kMinimumCapturedSeconds = 0.5;
constexpr double kSettledDB = 1e-3;

std::string TrackLabel(const AudioTrack& track)
{
  return track.file.empty() ? track.name : track.file;
}

// The longest an analysis of every track may take: two analyses run at a time, each within
// its own 30 s limit.
Clock::duration ApplyTimeLimit(std::size_t tracks)
{
  return std::chrono::seconds(10 + 30 * static_cast<long>((tracks + 1) / 2));
}

std::string Percent(std::size_t done, std::size_t total)
{
  return std::to_string(total ? 100 * done / total : 100) + "%";
}
} // namespace

HostSession::HostSession(PluginModule& module, std::span<const AudioTrack> tracks,
                         const SessionSettings& settings, ProgressLine* progress)
  : mTracks(tracks), mSettings(settings), mProgress(progress)
{
  mLowestRate = std::numeric_limits<double>::max();
  mInstances.reserve(tracks.size());
  mLanes.reserve(tracks.size());
  for (const AudioTrack& track : tracks)
  {
    auto instance = module.createInstance();
    if (!instance->setupProcessing(track.sampleRate, settings.blockFrames,
                                   static_cast<int>(track.channels.size())))
      throw HostRunError(TrackLabel(track) + ": the plug-in refused " +
                         std::to_string(track.channels.size()) + " channels at " +
                         std::to_string(track.sampleRate) + " Hz");
    instance->setTrackName(track.name);
    const auto type = settings.trackTypes.find(track.name);
    instance->setParameter(kGroupID, settings.groupID);
    instance->setParameter(kGroupPreset, settings.groupPreset);
    instance->setParameter(kTrackType, type == settings.trackTypes.end() ? 0 : type->second);
    mInstances.push_back(std::move(instance));
    mLanes.emplace_back(*mInstances.back(), track, settings.blockFrames);
    mLongestFrames = std::max(mLongestFrames, track.frames());
    mLowestRate = std::min(mLowestRate, track.sampleRate);
  }
}

HostSession::~HostSession()
{
  mLanes.clear();
  mInstances.clear();
}

void HostSession::runAudioThread(double speed, const std::function<bool(std::size_t)>& playRound,
                                 const std::function<bool()>& watch)
{
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  const double roundSeconds = mSettings.blockFrames / mLowestRate;
  std::thread audio([&] {
    const auto start = Clock::now();
    for (std::size_t round = 0; !stop.load(); ++round)
    {
      if (!playRound(round))
        break;
      if (std::isfinite(speed))
        std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>((round + 1) * roundSeconds / speed)));
    }
    finished.store(true);
  });
  try
  {
    while (!finished.load())
    {
      std::this_thread::sleep_for(kIdleInterval);
      for (auto& instance : mInstances)
        instance->idle();
      if (watch())
        stop.store(true);
    }
  }
  catch (...)
  {
    stop.store(true);
    audio.join();
    throw;
  }
  audio.join();
}

void HostSession::play()
{
  const std::size_t block = static_cast<std::size_t>(mSettings.blockFrames);
  const std::size_t rounds = (mLongestFrames + block - 1) / block;
  std::atomic<std::size_t> played{0};
  runAudioThread(
    mSettings.playbackSpeed,
    [&](std::size_t round) {
      if (round >= rounds)
        return false;
      for (TrackLane& lane : mLanes)
        lane.playBlock(round * block, mSettings.blockFrames, true, false);
      played.store(round + 1);
      return true;
    },
    [&] {
      if (mProgress)
        mProgress->show("playing " + Percent(played.load(), rounds));
      return false;
    });
}

std::vector<nlohmann::json> HostSession::statuses()
{
  std::vector<nlohmann::json> records;
  records.reserve(mInstances.size());
  for (auto& instance : mInstances)
    records.push_back(instance->status());
  return records;
}

bool HostSession::allApplied(Clock::time_point deadline)
{
  const auto records = statuses();
  std::size_t ready = 0;
  bool settled = true;
  for (std::size_t i = 0; i < records.size(); ++i)
  {
    const auto& status = records[i];
    const std::string state = status.value("learnState", "");
    if (state == "learn failed")
      throw HostRunError(TrackLabel(mTracks[i]) + ": " + status.value("lastReason", "learn failed"));
    if (state == "waiting audio" && status.value("captured", 0.0) < kMinimumCapturedSeconds)
      throw HostInputError(TrackLabel(mTracks[i]) +
                           ": less than 0.5 s of audio above the learn threshold; nothing to learn");
    ready += status.value("ready", false) ? 1 : 0;
    const double effective = status.value("effectiveGain", 0.0);
    const double target = status.value("targetGain", 0.0);
    settled = settled && status.value("applied", false) && std::fabs(effective - target) < kSettledDB;
  }
  if (mProgress)
    mProgress->show("waiting for analysis: " + std::to_string(ready) + "/" +
                    std::to_string(records.size()) + " learned");
  if (!settled && Clock::now() > deadline)
    throw HostRunError("the group gains were not applied within " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                        ApplyTimeLimit(records.size()))
                                        .count()) +
                       " s");
  return settled;
}

void HostSession::waitUntilApplied()
{
  const auto deadline = Clock::now() + ApplyTimeLimit(mLanes.size());
  std::atomic<std::size_t> stoppedRounds{0};
  runAudioThread(
    1.0,
    [&](std::size_t round) {
      for (TrackLane& lane : mLanes)
        lane.playBlock(0, mSettings.blockFrames, false, true);
      stoppedRounds.store(round + 1);
      return true;
    },
    // The first stopped block closes every capture; look only once it has gone out.
    [&] { return stoppedRounds.load() > 0 && allApplied(deadline); });
}

std::vector<AudioTrack> HostSession::render()
{
  std::vector<AudioTrack> rendered;
  rendered.reserve(mTracks.size());
  for (const AudioTrack& track : mTracks)
  {
    AudioTrack& out = rendered.emplace_back();
    out.name = track.name;
    out.sampleRate = track.sampleRate;
    out.channels.assign(track.channels.size(), std::vector<float>(track.frames(), 0.0f));
  }
  const std::size_t block = static_cast<std::size_t>(mSettings.blockFrames);
  const std::size_t rounds = (mLongestFrames + block - 1) / block;
  std::atomic<std::size_t> played{0};
  runAudioThread(
    std::numeric_limits<double>::infinity(),
    [&](std::size_t round) {
      if (round >= rounds)
        return false;
      for (std::size_t i = 0; i < mLanes.size(); ++i)
        mLanes[i].playBlock(round * block, mSettings.blockFrames, true, false, {}, &rendered[i]);
      played.store(round + 1);
      return true;
    },
    [&] {
      if (mProgress)
        mProgress->show("rendering " + Percent(played.load(), rounds));
      return false;
    });
  return rendered;
}

std::vector<InstanceReport> HostSession::reports()
{
  std::vector<InstanceReport> reports;
  reports.reserve(mInstances.size());
  for (std::size_t i = 0; i < mInstances.size(); ++i)
    reports.push_back({mTracks[i].file, mTracks[i].name, mInstances[i]->status(),
                       StateDocument(mInstances[i]->saveState())});
  return reports;
}
