#pragma once

#include "host/hosting/host_context.h"
#include "host/hosting/hosted_instance.h"
#include "host/session/track_lane.h"
#include "host/tracks/audio_track.h"
#include "host/tracks/track_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class PluginModule;
class ProgressLine;
class TrackStreams;

struct SessionSettings
{
  int groupID = 1;
  int groupPreset = 0;
  std::map<std::string, int> trackTypes; // track name -> "Track Type"; others stay "Auto"
  int blockFrames = 512;
  // Block lengths played in turn while the transport runs, each at most blockFrames, as from
  // a host whose buffer size varies; empty: every block is blockFrames long.
  std::vector<int> blockPattern;
  // While the transport plays, blocks go out at most this many times faster than real time, and
  // never further ahead of an instance's capture than it can take in.
  double playbackSpeed = 16.0;
};

// What the host reports for one instance once the run is over.
struct InstanceReport
{
  std::string file;      // empty for a synthesised track
  std::string name;
  nlohmann::json status; // the instance's status record
  nlohmann::json state;  // the instance's state document
  // Its sound lies above the analysed bands, so it was not learned and keeps its own level.
  bool noReferenceBand = false;
};

// A host session: one instance per track, set up for the track's rate, channels and name, with
// the group settings; the audio thread plays every instance against one clock while the calling
// thread, the host's main thread, runs the idle timers and watches the instances. Once a stop is
// asked for (stop_request.h), the scan, play, wait and render throw HostStopped at their next
// chunk or idle tick.
class HostSession
{
public:
  // Throws HostRunError when an instance cannot be created or set up.
  HostSession(PluginModule& module, std::vector<std::unique_ptr<TrackSource>> tracks,
              const SessionSettings& settings, ProgressLine* progress = nullptr);
  // The same for tracks held in memory, which the session copies.
  HostSession(PluginModule& module, std::span<const AudioTrack> tracks,
              const SessionSettings& settings, ProgressLine* progress = nullptr);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Throws HostInputError naming the first track with too little audio to learn: less than
  // 0.5 s in the capture's windows that reach its instance's learn threshold.
  void checkEnoughAudio();
  // Plays every track from start to end with the transport running. No instance's capture falls
  // more than about a second behind: a busy machine slows the play instead of failing it.
  // onTick, when given, runs on this (the main) thread after every idle tick with the share of
  // the tracks played. Throws HostInputError naming the track of an instance whose analysis
  // found nothing it can measure, and HostRunError naming the track of one whose learn failed
  // otherwise.
  void play(const std::function<void(double)>& onTick = {});
  // Stops the transport and keeps processing silence until every instance's group gain is
  // applied and its glide has come to rest, so a render starts from the same gains in every run
  // of the same session. A track whose sound lies above the analysed bands cannot be learned:
  // it leaves the group, keeps its own level and is reported as such, and the others are
  // balanced without it. Throws HostInputError for a track with too little audio to learn or
  // nothing the analysis can measure, and HostRunError for another failed learn or when the time
  // limit runs out.
  void waitUntilApplied();
  // Plays the tracks again with the transport running and returns the processed audio.
  std::vector<AudioTrack> render(const std::function<void(double)>& onTick = {});
  // The same into `sinks`, one per track, which take its processed frames as they come.
  void render(std::span<TrackSink* const> sinks, const std::function<void(double)>& onTick = {});

  // Sets every instance up again at another sample rate, as a host does when the project's
  // rate changes; the tracks' samples then play at that rate.
  void changeSampleRate(double sampleRate);

  std::vector<InstanceReport> reports();

  std::size_t size() const { return mLanes.size(); }
  const TrackInfo& track(std::size_t index) const { return mTracks[index]->info(); }
  HostedInstance& instance(std::size_t index) { return *mInstances[index]; }

  // The status records of every instance, in track order.
  std::vector<nlohmann::json> statuses();

private:
  struct Transport
  {
    bool playing = true;
    double speed = 1.0;         // session seconds per wall-clock second
    bool keepCapturesNear = false; // hold the clock while a capture falls behind
    TrackStreams* streams = nullptr; // null: silence is played
    double endSeconds = 0.0;    // infinite: until watch says stop
  };
  // What this thread sees at one idle tick: the instances' statuses, the session seconds played
  // and each lane's completed blocks, counted just before and just after the statuses were read.
  struct Reading
  {
    std::vector<nlohmann::json> records;
    double played = 0.0;
    std::vector<std::uint64_t> blocksBefore;
    std::vector<std::uint64_t> blocksAfter;
  };
  // Plays every lane against one session clock, in short batches, on an audio thread of its
  // own, until the clock reaches transport.endSeconds or watch returns true. watch runs on this
  // thread after every 50 ms idle tick.
  using Watch = std::function<bool(const Reading&)>;
  void runTransport(const Transport& transport, const Watch& watch);
  void playThrough(double speed, std::span<TrackSink* const> sinks, const char* stage,
                   const std::function<void(double)>& onTick);
  // Throws for a failed instance or a track with nothing to learn; leaves a track that cannot
  // be learned out of the group.
  void checkLearning(const std::vector<nlohmann::json>& records);
  void leaveOutOfTheGroup(std::size_t track);
  // Whether every learning instance's gain is applied and near its target.
  bool allApplied(const std::vector<nlohmann::json>& records);
  double sessionSeconds() const;

  std::vector<std::unique_ptr<TrackSource>> mTracks;
  SessionSettings mSettings;
  ProgressLine* mProgress;
  HostContext& mContext;  // the host's run loop, where the instances' idle timers tick
  std::vector<std::unique_ptr<HostedInstance>> mInstances;
  std::vector<TrackLane> mLanes;
  std::vector<double> mSampleRates;
  std::vector<bool> mWithoutReferenceBand; // per track: left out of the group, not learned
};
