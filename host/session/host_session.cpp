/*
 * Drives one plug-in instance per track through a transport. A worker thread plays each lane's
 * blocks in the configured pattern. Meanwhile the calling thread wakes every 50 ms to run the
 * context's timers, read every instance's status and hand that reading to a watch that can stop
 * the run. At a finite speed the clock is paced to wall time and held back whenever a capture
 * lacks headroom; rendering runs unpaced into sinks. Each reading is checked for learn outcomes:
 * an instance that finds no reference band moves to a group of its own, and an unmeasurable or
 * failed learn ends the run. waitUntilApplied plays stopped blocks until every gain is in force
 * and still, within a limit set by the number and length of the tracks.
 */
#include "host/session/host_session.h"

#include "analysis/capture_progress.h"
#include "analysis/capture_ring.h"
#include "analysis/capture_worker.h"
#include "analysis/sample_peak.h"
#include "host/hosting/plugin_module.h"
#include "host/session/capture_pacing.h"
#include "host/session/gain_settling.h"
#include "host/session/learn_outcome.h"
#include "host/session/progress_line.h"
#include "host/system/host_error.h"
#include "host/system/stop_request.h"
#include "host/tracks/track_streams.h"
#include "plugin/stavemark_types.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
// How often the calling thread wakes to run timers, read statuses and consult the watch while the
// audio thread plays.
constexpr auto kIdleInterval = std::chrono::milliseconds(50);
// How long the audio thread sleeps before retrying when capture headroom or the disk streams hold
// it back.
constexpr auto kHoldInterval = std::chrono::milliseconds(1);

// The clock advances in batches of this much wall time (or this much audio when unpaced); the
// audio thread sleeps only when it is at least kSleepThreshold ahead.
constexpr double kBatchWallSeconds = 0.005;
constexpr double kUnpacedBatchSeconds = 0.25;
constexpr double kSleepThresholdSeconds = 0.002;

// Less than this much audio above the learn threshold and an instance never closes its capture.
constexpr double kMinimumCapturedSeconds = CaptureWorker::kMinimumCaptureSeconds;
// A gain this close to its target reads as reached; it is in force once it also stands still.
constexpr double kNearTargetDB = 1e-3;
constexpr int kGroups = 8; // "Group ID" runs from 1 to 8
constexpr const char* kTooLittleAudio =
  ": less than 0.5 s of audio above the learn threshold; nothing to learn";

// Names a track in messages by its file when it has one, else by its track name.
std::string TrackLabel(const TrackInfo& track)
{
  return track.file.empty() ? track.name : track.file;
}

// Threshold checks and peak scans read the tracks in windows the size of a capture slot.
constexpr auto kWindowFrames = static_cast<std::size_t>(CaptureSlot::kFrames);

// The longest the analysis of every track may take, a guard against a run that never ends (a
// failed learn ends it at once): two analyses run at a time, each given 30 s and half the
// length of the tracks, which leaves room for a loaded machine.
std::chrono::seconds ApplyTimeLimit(std::size_t tracks, double trackSeconds)
{
  // Tracks pair up, rounding up: 3 tracks of 60 s give 2 pairs, so 10 + 2 × (30 + 30) = 130 s.
  const auto pairs = static_cast<long>((tracks + 1) / 2);
  return std::chrono::seconds(10 + pairs * (30 + static_cast<long>(std::ceil(trackSeconds / 2.0))));
}

std::string Percent(double fraction)
{
  // Truncates rather than rounds: 0.999 shows as 99%.
  return std::to_string(static_cast<int>(100.0 * fraction)) + "%";
}

Clock::duration Seconds(double seconds)
{
  // Converts fractional seconds to the steady clock's tick type, truncating toward zero.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The track's largest finite sample in dBFS, as "+769.5 dBFS".
std::string PeakText(const TrackSource& track)
{
  // Starts at zero, so a track whose samples are all zero or non-finite reports silence.
  float largest = 0.0f;
  ForEachChunk(track, kWindowFrames, [&](const auto& channels, std::size_t frames) {
    for (const auto& channel : channels)
      for (std::size_t f = 0; f < frames; ++f)
        if (std::isfinite(channel[f]))
          largest = std::max(largest, std::fabs(channel[f]));
    // The callback's result says whether to keep reading; here every chunk is scanned.
    return true;
  });
  if (largest == 0.0f)
    return "silence";
  std::array<char, 32> text{};
  // Twenty times log10 of the linear peak: a peak of 0.5 prints -6.0 dBFS.
  std::snprintf(text.data(), text.size(), "%+.1f dBFS",
                20.0 * std::log10(static_cast<double>(largest)));
  return text.data();
}

// Whether the window's frames reach the learn threshold, judged as the capture judges it.
bool ReachesThreshold(const std::vector<std::vector<float>>& channels, std::size_t frames,
                      double thresholdDB)
{
  // One peak is grown across every channel of the window, so a single loud channel lets the whole
  // window count.
  std::uint64_t largest = 0;
  for (const auto& channel : channels)
    largest = sample_peak::Grow(largest, channel.data(), frames);
  return sample_peak::ReachesThreshold(largest, thresholdDB);
}

// Wraps each in-memory track in a HeldTrack source, in order, so the in-memory constructor can
// delegate to the streaming one.
std::vector<std::unique_ptr<TrackSource>> HeldTracks(std::span<const AudioTrack> tracks)
{
  std::vector<std::unique_ptr<TrackSource>> held;
  for (const AudioTrack& track : tracks)
    held.push_back(std::make_unique<HeldTrack>(track));
  return held;
}
} // namespace

HostSession::HostSession(PluginModule& module, std::span<const AudioTrack> tracks,
                         const SessionSettings& settings, ProgressLine* progress)
  : HostSession(module, HeldTracks(tracks), settings, progress)
{
}

HostSession::HostSession(PluginModule& module, std::vector<std::unique_ptr<TrackSource>> tracks,
                         const SessionSettings& settings, ProgressLine* progress)
  : mTracks(std::move(tracks)), mSettings(settings), mProgress(progress),
    mContext(module.context())
{
  if (mTracks.empty())
    throw HostRunError("a session needs at least one track");
  // A pattern with no positive size would let the audio thread loop forever without advancing any
  // position.
  if (!mSettings.blockPattern.empty() &&
      std::none_of(mSettings.blockPattern.begin(), mSettings.blockPattern.end(),
                   [](int frames) { return frames > 0; }))
    throw HostRunError("the block pattern plays no frames");
  // With no pattern, every block is the full block size.
  if (mSettings.blockPattern.empty())
    mSettings.blockPattern = {mSettings.blockFrames};
  // Clamping keeps each block within what setupProcessing prepared: with 512 frames, {64, 1024,
  // -1} becomes {64, 512, 0}. Zero-frame entries still count as blocks.
  for (int& frames : mSettings.blockPattern)
    frames = std::clamp(frames, 0, mSettings.blockFrames);
  mInstances.reserve(mTracks.size());
  mLanes.reserve(mTracks.size());
  for (const auto& source : mTracks)
  {
    const TrackInfo& track = source->info();
    auto instance = module.createInstance();
    // Each instance is prepared with the session's block size and the track's own rate and channel
    // count; a refusal ends construction, naming the track.
    if (!instance->setupProcessing(track.sampleRate, settings.blockFrames,
                                   static_cast<int>(track.channels)))
      throw HostRunError(TrackLabel(track) + ": the plug-in refused " +
                         std::to_string(track.channels) + " channels at " +
                         std::to_string(track.sampleRate) + " Hz");
    instance->setTrackName(track.name);
    const auto type = settings.trackTypes.find(track.name);
    instance->setParameter(kGroupID, settings.groupID);
    instance->setParameter(kGroupPreset, settings.groupPreset);
    // Tracks absent from trackTypes get track type 0.
    instance->setParameter(kTrackType, type == settings.trackTypes.end() ? 0 : type->second);
    mInstances.push_back(std::move(instance));
    // The lane is built after the instance is stored, so it refers to the object the vector owns.
    mLanes.emplace_back(*mInstances.back(), track.sampleRate, track.channels,
                        settings.blockFrames);
    mSampleRates.push_back(track.sampleRate);
  }
  // No track starts outside the group; leaveOutOfTheGroup sets an entry when its learn finds no
  // reference band.
  mWithoutReferenceBand.assign(mTracks.size(), false);
}

HostSession::~HostSession()
{
  // Lanes refer to their instances, so they are destroyed first.
  mLanes.clear();
  mInstances.clear();
}

void HostSession::changeSampleRate(double sampleRate)
{
  // Every instance is re-prepared at one shared rate. Throws at the first instance that refuses;
  // mSampleRates changes only for instances that accepted.
  for (std::size_t i = 0; i < mInstances.size(); ++i)
  {
    if (!mInstances[i]->setupProcessing(sampleRate, mSettings.blockFrames,
                                        static_cast<int>(track(i).channels)))
      throw HostRunError(TrackLabel(track(i)) + ": the plug-in refused " +
                         std::to_string(sampleRate) + " Hz");
    mSampleRates[i] = sampleRate;
  }
}

double HostSession::sessionSeconds() const
{
  // The longest track in seconds at each lane's current rate: 96000 frames at 48000 Hz and 44100
  // frames at 44100 Hz give 2 s.
  double longest = 0.0;
  for (std::size_t i = 0; i < mTracks.size(); ++i)
    longest = std::max(longest, static_cast<double>(track(i).frames) / mSampleRates[i]);
  return longest;
}

void HostSession::checkEnoughAudio()
{
  for (std::size_t i = 0; i < mTracks.size(); ++i)
  {
    // Each instance's own learn threshold decides which windows count.
    const double thresholdDB = mInstances[i]->parameter(kLearnThreshold);
    // Frames needed at this track's rate, rounded up so the minimum is never cut short.
    const auto needed =
      static_cast<std::size_t>(std::ceil(kMinimumCapturedSeconds * mSampleRates[i]));
    std::size_t reaching = 0;
    ForEachChunk(*mTracks[i], kWindowFrames, [&](const auto& channels, std::size_t frames) {
      ThrowIfStopRequested();
      // A window counts whole or not at all. The scan stops once enough frames reach the
      // threshold, and a stop request aborts it.
      reaching += ReachesThreshold(channels, frames, thresholdDB) ? frames : 0;
      return reaching < needed;
    });
    if (reaching < needed)
      throw HostInputError(TrackLabel(track(i)) + kTooLittleAudio);
  }
}

void HostSession::runTransport(const Transport& transport, const Watch& watch)
{
  const std::size_t lanes = mLanes.size();
  // Positions and block counts belong to the audio thread alone; the calling thread sees progress
  // only through the atomics below.
  std::vector<std::size_t> positions(lanes, 0);
  std::vector<std::size_t> blocks(lanes, 0);
  // With no finite end, lanes play without a frame limit. Otherwise each end is rounded up to
  // whole frames: 2.5 s at 44100 Hz is 110250.
  std::vector<std::size_t> endFrames(lanes, std::numeric_limits<std::size_t>::max());
  if (std::isfinite(transport.endSeconds))
    for (std::size_t i = 0; i < lanes; ++i)
      endFrames[i] = static_cast<std::size_t>(std::ceil(transport.endSeconds * mSampleRates[i]));
  // A paced batch covers speed × 5 ms of audio: at speed 4, 20 ms per batch.
  const double batchSeconds =
    std::isfinite(transport.speed) ? transport.speed * kBatchWallSeconds : kUnpacedBatchSeconds;
  const std::vector<int>& pattern = mSettings.blockPattern;

  std::atomic<double> played{0.0};
  // Per-lane counts of completed blocks, read around each status reading so the watch can tell
  // whether whole blocks ran between readings.
  std::vector<std::atomic<std::uint64_t>> laneBlocks(lanes);
  const auto countBlocks = [&] {
    std::vector<std::uint64_t> counts;
    counts.reserve(lanes);
    for (const auto& count : laneBlocks)
      counts.push_back(count.load());
    return counts;
  };
  // Before any status is read, the allowance is what an empty status permits at the tightest rate,
  // so the first batches cannot outrun the captures.
  double firstHeadroom = std::numeric_limits<double>::infinity();
  if (transport.keepCapturesNear)
    for (const double rate : mSampleRates)
      firstHeadroom =
        std::min(firstHeadroom, CaptureHeadroomSeconds(nlohmann::json::object(), rate));
  // An absolute clock time the audio thread may not pass; it stays infinite when captures are not
  // watched.
  std::atomic<double> allowed{firstHeadroom};
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  TrackStreams* const streams = transport.streams;
  // Captures this frame's locals by reference; every exit path below joins the thread before they
  // go out of scope.
  std::thread audio([&] {
    double clock = 0.0;
    auto due = Clock::now();
    while (!stop.load() && clock < transport.endSeconds)
    {
      // Each batch aims for the nearest of the next batch step, the capture allowance and the end.
      const double target = std::min({clock + batchSeconds, allowed.load(), transport.endSeconds});
      if (target <= clock)
      {
        // A capture is behind: wait for it, and do not catch up in a burst afterwards.
        std::this_thread::sleep_for(kHoldInterval);
        due = Clock::now();
        continue;
      }
      for (std::size_t i = 0; i < lanes; ++i)
      {
        // Every lane plays up to the same clock time in its own frames, rounded up and capped at
        // its end, so lanes at different rates stay aligned.
        const auto laneTarget = std::min(
          static_cast<std::size_t>(std::ceil(target * mSampleRates[i])), endFrames[i]);
        while (positions[i] < laneTarget && !stop.load())
        {
          // Each lane steps through the pattern by its own block count.
          const int frames = pattern[blocks[i] % pattern.size()];
          const std::size_t available =
            streams ? FramesWithin(track(i).frames, positions[i], frames) : 0;
          if (streams && !streams->ready(i, available))
          {
            // The disk thread is behind: the clock waits for it.
            std::this_thread::sleep_for(kHoldInterval);
            continue;
          }
          ++blocks[i];
          if (streams)
            mLanes[i].playBlock(positions[i], frames, transport.playing,
                                streams->input(i, available), {}, streams->output(i));
          else
            mLanes[i].playBlock(positions[i], frames, transport.playing, {});
          if (streams)
            streams->outputDone(i, available);
          positions[i] += static_cast<std::size_t>(frames);
          // Incremented only after the block has played, so a count the calling thread reads
          // covers completed blocks only.
          laneBlocks[i].fetch_add(1);
        }
      }
      const double batch = target - clock;
      clock = target;
      // Stored only after every lane has reached the clock, so played never runs ahead of any
      // lane.
      played.store(clock);
      // Unpaced runs never sleep.
      if (!std::isfinite(transport.speed))
        continue;
      const auto now = Clock::now();
      // due accumulates the wall time each batch should take: at speed 2 a 10 ms batch adds 5 ms.
      // Taking the later of due and now forgives lost time instead of bursting to catch up.
      due = std::max(due, now) + Seconds(batch / transport.speed);
      // Short waits are skipped; due keeps accumulating, so a later batch sleeps them off.
      if (due - now > Seconds(kSleepThresholdSeconds))
        std::this_thread::sleep_until(due);
    }
    // Set once the clock reaches the end or a stop is asked, which lets the polling loop exit.
    finished.store(true);
  });
  try
  {
    while (!finished.load())
    {
      // Wakes every 50 ms, or at once on a stop request, which the next line turns into an
      // exception.
      WaitForStopRequest(kIdleInterval);
      ThrowIfStopRequested();
      // A failure on the disk thread surfaces here, on the calling thread.
      if (streams)
        streams->rethrowFailure();
      mContext.RunDueTimers();
      Reading reading;
      reading.played = played.load();
      // Counting blocks just before and just after the statuses are read brackets the reading, as
      // GainSettling requires.
      reading.blocksBefore = countBlocks();
      reading.records = statuses();
      reading.blocksAfter = countBlocks();
      if (transport.keepCapturesNear)
      {
        double headroom = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < lanes; ++i)
          headroom =
            std::min(headroom, CaptureHeadroomSeconds(reading.records[i], mSampleRates[i]));
        // The headroom counts from the time played when the statuses were read. A lagging capture
        // can set the allowance behind the clock, which then holds.
        allowed.store(reading.played + headroom);
      }
      // A true result stops the audio thread at its next block check; the loop ends once it sets
      // finished.
      if (watch(reading))
        stop.store(true);
    }
  }
  catch (...)
  {
    // Any exception, a stop request included, first halts and joins the audio thread, which still
    // refers to this frame's locals.
    stop.store(true);
    audio.join();
    throw;
  }
  audio.join();
}

void HostSession::checkLearning(const std::vector<nlohmann::json>& records)
{
  for (std::size_t i = 0; i < records.size(); ++i)
  {
    // Tracks already moved out of the group are not judged again.
    if (mWithoutReferenceBand[i])
      continue;
    switch (LearnOutcomeOf(records[i]))
    {
      case LearnOutcome::kNoReferenceBand:
        leaveOutOfTheGroup(i);
        break;
      // The input is at fault, and learning it again would end the same way.
      case LearnOutcome::kUnmeasurable:
        throw HostInputError(TrackLabel(track(i)) + ": the analysis cannot measure it (peak " +
                             PeakText(*mTracks[i]) + ")");
      case LearnOutcome::kFailed:
        // Reports the instance's last reason when it gives one.
        throw HostRunError(TrackLabel(track(i)) + ": " +
                           records[i].value("lastReason", std::string("learn failed")));
      case LearnOutcome::kUnderWay:
        break;
    }
  }
}

// A group applies its gains only once every member has learned, so a track that cannot be
// learned would hold the others back: it goes into a group of its own and keeps its level.
void HostSession::leaveOutOfTheGroup(std::size_t track)
{
  mWithoutReferenceBand[track] = true;
  // Moves to the next group ID, wrapping round: group 3 goes to 4 and group 8 goes to 1.
  mInstances[track]->setParameter(kGroupID, mSettings.groupID % kGroups + 1);
}

void HostSession::playThrough(double speed, std::span<TrackSink* const> sinks, const char* stage,
                              const std::function<void(double)>& onTick)
{
  // The pattern is never empty after construction; the streams are sized for its largest block.
  const int longestBlock =
    *std::max_element(mSettings.blockPattern.begin(), mSettings.blockPattern.end());
  TrackStreams streams(mTracks, sinks, static_cast<std::size_t>(longestBlock));
  Transport transport;
  transport.speed = speed;
  // Only paced playback watches capture headroom; unpaced rendering ignores it.
  transport.keepCapturesNear = std::isfinite(speed);
  transport.streams = &streams;
  transport.endSeconds = sessionSeconds();
  runTransport(transport, [&](const Reading& reading) {
    checkLearning(reading.records);
    // The floor keeps a zero-length session from dividing by zero.
    const double fraction = reading.played / std::max(transport.endSeconds, 1e-9);
    if (mProgress)
      mProgress->show(stage + (" " + Percent(fraction)));
    if (onTick)
      onTick(fraction);
    // The watch never stops playback early; it runs to the end of the longest track.
    return false;
  });
  // Called only after the transport has joined its audio thread.
  streams.finish();
}

void HostSession::play(const std::function<void(double)>& onTick)
{
  playThrough(mSettings.playbackSpeed, {}, "playing", onTick);
}

std::vector<AudioTrack> HostSession::render(const std::function<void(double)>& onTick)
{
  std::vector<AudioTrack> rendered;
  rendered.reserve(mTracks.size());
  std::vector<std::unique_ptr<AudioTrackSink>> sinks;
  std::vector<TrackSink*> sinkPointers;
  for (const auto& source : mTracks)
  {
    const TrackInfo& track = source->info();
    AudioTrack& out = rendered.emplace_back();
    out.name = track.name;
    out.file = track.file;
    out.sampleRate = track.sampleRate;
    // Each output is allocated at its track's full length and zeroed before rendering.
    out.channels.assign(track.channels, std::vector<float>(track.frames, 0.0f));
    sinks.push_back(std::make_unique<AudioTrackSink>(out));
    sinkPointers.push_back(sinks.back().get());
  }
  // rendered was reserved in advance, so the references the sinks hold stay valid as it grows.
  render(sinkPointers, onTick);
  return rendered;
}

void HostSession::render(std::span<TrackSink* const> sinks,
                         const std::function<void(double)>& onTick)
{
  // Sinks pair with tracks by index.
  if (sinks.size() != mTracks.size())
    throw HostRunError("render needs one output per track");
  // Nothing is captured any more: the tracks render as fast as the instances process them.
  playThrough(std::numeric_limits<double>::infinity(), sinks, "rendering", onTick);
}

std::vector<nlohmann::json> HostSession::statuses()
{
  std::vector<nlohmann::json> records;
  records.reserve(mInstances.size());
  // Read in track order, so records[i] belongs to track i.
  for (auto& instance : mInstances)
    records.push_back(instance->status());
  return records;
}

bool HostSession::allApplied(const std::vector<nlohmann::json>& records)
{
  // A failed or unmeasurable learn throws before any gain is judged.
  checkLearning(records);
  std::size_t ready = 0;
  bool reached = true;
  for (std::size_t i = 0; i < records.size(); ++i)
  {
    if (mWithoutReferenceBand[i])
      continue;
    const auto& status = records[i];
    // An instance still waiting for audio with less than the minimum captured can never finish
    // learning, so the run ends as bad input.
    if (status.value("learnState", "") == "waiting audio" &&
        status.value("captured", 0.0) < kMinimumCapturedSeconds)
      throw HostInputError(TrackLabel(track(i)) + kTooLittleAudio);
    // Progress counts ready instances among those still in the group.
    ready += status.value("ready", false) ? 1 : 0;
    const double effective = status.value("effectiveGain", 0.0);
    const double target = status.value("targetGain", 0.0);
    // reached requires every group member to be applied and within 0.001 dB of its target; members
    // left out of the group are skipped.
    reached = reached && status.value("applied", false) && std::fabs(effective - target) < kNearTargetDB;
  }
  const auto learning = static_cast<std::size_t>(
    std::count(mWithoutReferenceBand.begin(), mWithoutReferenceBand.end(), false));
  if (mProgress)
    mProgress->show(ready < learning ? "waiting for analysis: " + std::to_string(ready) + "/" +
                                         std::to_string(learning) + " learned"
                                     : std::string("applying gains"));
  return reached;
}

void HostSession::waitUntilApplied()
{
  const auto limit = ApplyTimeLimit(mLanes.size(), sessionSeconds());
  const auto deadline = Clock::now() + limit;
  Transport stopped;
  // Blocks reach the instances with playing false, and the clock has no end until the watch stops
  // it.
  stopped.playing = false;
  stopped.endSeconds = std::numeric_limits<double>::infinity();
  // The first stopped block closes every capture; look only once one has gone out. A busy
  // machine may hold the audio thread back for several ticks: the gains count as in force only
  // once a reading after a whole block of every lane shows them reached and not moved since, so
  // the render never starts inside a glide and starts from the same gains in every run.
  GainSettling settling;
  std::vector<double> gains;
  runTransport(stopped, [&](const Reading& reading) {
    const bool reached = reading.played > 0.0 && allApplied(reading.records);
    gains.clear();
    // Gains of every instance, those outside the group included, so settling waits for all of them
    // to stand still.
    for (const nlohmann::json& status : reading.records)
      gains.push_back(status.value("effectiveGain", 0.0));
    if (settling.observe(reached, gains, reading.blocksBefore, reading.blocksAfter))
      return true;
    // The deadline is checked only after a reading has failed to settle.
    if (Clock::now() > deadline)
      throw HostRunError("the group gains were not applied within " +
                         std::to_string(limit.count()) + " s");
    return false;
  });
}

std::vector<InstanceReport> HostSession::reports()
{
  std::vector<InstanceReport> reports;
  reports.reserve(mInstances.size());
  for (std::size_t i = 0; i < mInstances.size(); ++i)
    reports.push_back({track(i).file, track(i).name, mInstances[i]->status(),
                       StateDocument(mInstances[i]->saveState()), mWithoutReferenceBand[i]});
  return reports;
}
