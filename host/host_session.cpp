/*
 * Runs plug-in instances the way a host does. The constructor makes and configures one instance
 * and one lane per track. Each phase (play, waitUntilApplied, render) gives runAudioThread a round
 * function, which runs on a separate audio thread, and a watch function, which runs on the calling
 * thread after every 50 ms idle tick. Rounds are paced on a steady clock, so blocks go out no
 * faster than the requested speed and no faster than a capture ring can drain. The watch side
 * ticks the idle timers, shows progress and, while waiting, reads the status records that decide
 * when the gains are settled or the run fails.
 */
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

// An instance's capture takes a block in slots of up to 512 frames from a ring of 256 slots;
// giving every slot this much wall time leaves its worker 50 ms to drain a full ring.
constexpr int kCaptureSlotFrames = 512;
constexpr double kSlotWallSeconds = 0.05 / 256.0;
// The audio thread sleeps only when it is at least this far ahead of its clock.
constexpr double kSleepThresholdSeconds = 0.002;

// Less than this much audio above the learn threshold and an instance never closes its capture.
constexpr double kMinimumCapturedSeconds = 0.5;
// An applied gain counts as settled once its effective value lies within this distance of its
// target.
constexpr double kSettledDB = 1e-3;

std::string TrackLabel(const AudioTrack& track)
{
  return track.file.empty() ? track.name : track.file;
}

// The longest the analysis of every track may take: two analyses run at a time, each within
// its own 30 s limit.
std::chrono::seconds ApplyTimeLimit(std::size_t tracks)
{
  // Worked: 3 tracks give (3 + 1) / 2 = 2 analyses in turn, so 10 + 60 = 70 s. One track gives 40
  // s.
  return std::chrono::seconds(10 + 30 * static_cast<long>((tracks + 1) / 2));
}

std::string Percent(double fraction)
{
  // The cast truncates, so 0.999 shows as 99%.
  return std::to_string(static_cast<int>(100.0 * fraction)) + "%";
}
} // namespace

HostSession::HostSession(PluginModule& module, std::span<const AudioTrack> tracks,
                         const SessionSettings& settings, ProgressLine* progress)
  : mTracks(tracks), mSettings(settings), mProgress(progress)
{
  if (tracks.empty())
    throw HostRunError("a session needs at least one track");
  // A non-empty pattern with no positive length would move the position by nothing each round, so
  // playThrough would never end.
  if (!mSettings.blockPattern.empty() &&
      std::none_of(mSettings.blockPattern.begin(), mSettings.blockPattern.end(),
                   [](int frames) { return frames > 0; }))
    throw HostRunError("the block pattern plays no frames");
  mInstances.reserve(tracks.size());
  mLanes.reserve(tracks.size());
  for (const AudioTrack& track : tracks)
  {
    auto instance = module.createInstance();
    // A throw here leaves the instances made so far to the member vectors, which destroy the lanes
    // before the instances.
    if (!instance->setupProcessing(track.sampleRate, settings.blockFrames,
                                   static_cast<int>(track.channels.size())))
      throw HostRunError(TrackLabel(track) + ": the plug-in refused " +
                         std::to_string(track.channels.size()) + " channels at " +
                         std::to_string(track.sampleRate) + " Hz");
    instance->setTrackName(track.name);
    const auto type = settings.trackTypes.find(track.name);
    instance->setParameter(kGroupID, settings.groupID);
    instance->setParameter(kGroupPreset, settings.groupPreset);
    // Tracks not named in trackTypes get 0.
    instance->setParameter(kTrackType, type == settings.trackTypes.end() ? 0 : type->second);
    mInstances.push_back(std::move(instance));
    mLanes.emplace_back(*mInstances.back(), track, settings.blockFrames);
    mSampleRates.push_back(track.sampleRate);
    mLongestFrames = std::max(mLongestFrames, track.frames());
  }
}

HostSession::~HostSession()
{
  // Lanes go first because each was built on an instance.
  mLanes.clear();
  mInstances.clear();
}

void HostSession::changeSampleRate(double sampleRate)
{
  for (std::size_t i = 0; i < mInstances.size(); ++i)
  {
    if (!mInstances[i]->setupProcessing(sampleRate, mSettings.blockFrames,
                                        static_cast<int>(mTracks[i].channels.size())))
      throw HostRunError(TrackLabel(mTracks[i]) + ": the plug-in refused " +
                         std::to_string(sampleRate) + " Hz");
    // Rates are recorded one instance at a time, so when a later instance refuses, the earlier
    // ones keep the new rate.
    mSampleRates[i] = sampleRate;
  }
}

void HostSession::runAudioThread(const Round& playRound, const std::function<bool()>& watch)
{
  // stop asks the audio thread to end after its current round. finished tells the watch loop that
  // the audio thread has left, either because playRound returned nullopt or because it saw stop.
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::thread audio([&] {
    auto due = Clock::now();
    for (std::size_t round = 0; !stop.load(); ++round)
    {
      const std::optional<double> seconds = playRound(round);
      if (!seconds)
        break;
      // A round that ran late moves the clock on rather than letting later rounds catch up in
      // a burst.
      const auto now = Clock::now();
      // Worked: if due lies 10 ms in the past, it becomes now plus this round's seconds, and the
      // 10 ms are dropped.
      due = std::max(due, now) +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
      // A wait shorter than the threshold is skipped, but the time stays in due. Two rounds of 1.5
      // ms therefore add up to about 3 ms ahead, and the second round sleeps.
      if (due - now > std::chrono::duration<double>(kSleepThresholdSeconds))
        std::this_thread::sleep_until(due);
    }
    finished.store(true);
  });
  try
  {
    // A full tick runs before finished is checked, so idle and watch run at least once, even after
    // a round that ends at once.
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
    // A throw from idle or watch must still join the thread, because destroying a joinable
    // std::thread calls std::terminate.
    stop.store(true);
    audio.join();
    throw;
  }
  audio.join();
}

void HostSession::playThrough(double speed, std::vector<AudioTrack>* outputs, const char* stage,
                              const std::function<void(double)>& onTick)
{
  // Pacing on the lowest rate gives each block its longest real duration among the tracks, so no
  // track plays faster than speed times real time.
  const double lowestRate = *std::min_element(mSampleRates.begin(), mSampleRates.end());
  const std::vector<int> fixed = {mSettings.blockFrames};
  const std::vector<int>& pattern = mSettings.blockPattern.empty() ? fixed : mSettings.blockPattern;
  std::size_t position = 0;
  std::atomic<std::size_t> played{0};
  runAudioThread(
    [&](std::size_t round) -> std::optional<double> {
      if (position >= mLongestFrames)
        return std::nullopt;
      // The clamp keeps every block within the maximum given to setupProcessing and turns negative
      // entries into 0 frames. With {256, 1024} and blockFrames 512, the blocks are 256, 512, 256
      // and so on.
      const int frames = std::clamp(pattern[round % pattern.size()], 0, mSettings.blockFrames);
      for (std::size_t i = 0; i < mLanes.size(); ++i)
        mLanes[i].playBlock(position, frames, true, false, {}, outputs ? &(*outputs)[i] : nullptr);
      position += static_cast<std::size_t>(frames);
      // position is touched only by the audio thread. played is atomic because watch reads it on
      // the main thread.
      played.store(position);
      // Ceiling division: 513 frames need 2 slots.
      const int slots = (frames + kCaptureSlotFrames - 1) / kCaptureSlotFrames;
      // Worked: 512 frames at 48000 Hz and speed 16 give 0.67 ms against one slot's 0.2 ms, so
      // 0.67 ms. At infinite speed the first term is 0 and only the slot time remains.
      return std::max(frames / lowestRate / speed, slots * kSlotWallSeconds);
    },
    [&] {
      // max with 1 avoids dividing by zero when every track is empty.
      const double fraction = static_cast<double>(played.load()) / std::max<std::size_t>(mLongestFrames, 1);
      if (mProgress)
        mProgress->show(stage + (" " + Percent(fraction)));
      if (onTick)
        onTick(fraction);
      // Never stops early; the run ends only when the position passes the longest track.
      return false;
    });
}

void HostSession::play(const std::function<void(double)>& onTick)
{
  playThrough(mSettings.playbackSpeed, nullptr, "playing", onTick);
}

std::vector<AudioTrack> HostSession::render(const std::function<void(double)>& onTick)
{
  std::vector<AudioTrack> rendered;
  rendered.reserve(mTracks.size());
  for (const AudioTrack& track : mTracks)
  {
    AudioTrack& out = rendered.emplace_back();
    out.name = track.name;
    out.sampleRate = track.sampleRate;
    // Zero-filled buffers with each source track's channel count and length.
    out.channels.assign(track.channels.size(), std::vector<float>(track.frames(), 0.0f));
  }
  // Nothing is captured any more: the tracks render as fast as the instances process them.
  playThrough(std::numeric_limits<double>::infinity(), &rendered, "rendering", onTick);
  return rendered;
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
    // Missing keys read as "", 0 or false, so a record without them counts as not ready and not
    // settled.
    const std::string state = status.value("learnState", "");
    if (state == "learn failed")
      throw HostRunError(TrackLabel(mTracks[i]) + ": " +
                         status.value("lastReason", std::string("learn failed")));
    if (state == "waiting audio" && status.value("captured", 0.0) < kMinimumCapturedSeconds)
      throw HostInputError(TrackLabel(mTracks[i]) +
                           ": less than 0.5 s of audio above the learn threshold; nothing to learn");
    ready += status.value("ready", false) ? 1 : 0;
    const double effective = status.value("effectiveGain", 0.0);
    const double target = status.value("targetGain", 0.0);
    // settled holds only if every instance reports applied and its effective gain is near its
    // target.
    settled = settled && status.value("applied", false) && std::fabs(effective - target) < kSettledDB;
  }
  if (mProgress)
    mProgress->show(ready < records.size() ? "waiting for analysis: " + std::to_string(ready) +
                                               "/" + std::to_string(records.size()) + " learned"
                                           : std::string("applying gains"));
  // The deadline is checked only when not settled, so a settled reading taken late still succeeds.
  if (!settled && Clock::now() > deadline)
    throw HostRunError("the group gains were not applied within " +
                       std::to_string(ApplyTimeLimit(records.size()).count()) + " s");
  return settled;
}

void HostSession::waitUntilApplied()
{
  const auto deadline = Clock::now() + ApplyTimeLimit(mLanes.size());
  const double lowestRate = *std::min_element(mSampleRates.begin(), mSampleRates.end());
  std::atomic<std::size_t> stoppedRounds{0};
  runAudioThread(
    [&](std::size_t round) -> std::optional<double> {
      for (TrackLane& lane : mLanes)
        lane.playBlock(0, mSettings.blockFrames, false, true);
      stoppedRounds.store(round + 1);
      return mSettings.blockFrames / lowestRate;
    },
    // The first stopped block closes every capture; look only once it has gone out. A gain
    // the audio thread has not taken yet already reads as reached, so the gains must hold
    // for two ticks in a row.
    [&, settledTicks = 0]() mutable {
      // Any tick that is not settled resets the count. Two settled ticks in a row then return true
      // on the second.
      settledTicks = stoppedRounds.load() > 0 && allApplied(deadline) ? settledTicks + 1 : 0;
      return settledTicks >= 2;
    });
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
