#pragma once

#include "host/audio_track.h"
#include "host/hosted_instance.h"
#include "host/track_lane.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class PluginModule;
class ProgressLine;

struct SessionSettings
{
  int groupID = 1;
  int groupPreset = 0;
  std::map<std::string, int> trackTypes; // track name -> "Track Type"; others stay "Auto"
  int blockFrames = 512;
  // Block lengths played in turn while the transport runs, each at most blockFrames, as from
  // a host whose buffer size varies; empty: every block is blockFrames long.
  std::vector<int> blockPattern;
  // While the transport plays, blocks go out at most this many times faster than real time,
  // which leaves each instance's capture time to take them in, as a real device clock would.
  double playbackSpeed = 16.0;
};

// What the host reports for one instance once the run is over.
struct InstanceReport
{
  std::string file;      // empty for a synthesised track
  std::string name;
  nlohmann::json status; // the instance's status record
  nlohmann::json state;  // the instance's state document
};

// A host session: one instance per track, set up for the track's rate, channels and name, with
// the group settings; the audio thread plays every instance in turn while the calling thread,
// the host's main thread, runs the idle timers and watches the instances.
class HostSession
{
public:
  // Throws HostRunError when an instance cannot be created or set up.
  HostSession(PluginModule& module, std::span<const AudioTrack> tracks,
              const SessionSettings& settings, ProgressLine* progress = nullptr);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Plays every track from start to end with the transport running. onTick, when given, runs
  // on this (the main) thread after every idle tick with the share of the tracks played.
  void play(const std::function<void(double)>& onTick = {});
  // Stops the transport and keeps processing silence until every instance's group gain is
  // applied and settled. Throws HostInputError for a track with too little audio to learn and
  // HostRunError for a failed learn or when the time limit runs out.
  void waitUntilApplied();
  // Plays the tracks again with the transport running and returns the processed audio.
  std::vector<AudioTrack> render(const std::function<void(double)>& onTick = {});

  // Sets every instance up again at another sample rate, as a host does when the project's
  // rate changes; the tracks' samples then play at that rate.
  void changeSampleRate(double sampleRate);

  std::vector<InstanceReport> reports();

  std::size_t size() const { return mLanes.size(); }
  HostedInstance& instance(std::size_t index) { return *mInstances[index]; }

  // The status records of every instance, in track order.
  std::vector<nlohmann::json> statuses();

private:
  // Runs playRound(round) on the audio thread, round after round, until it returns false or
  // watch() (called on this thread after every 50 ms idle tick) returns true. playRound returns
  // how long its round should take on the wall clock at the earliest.
  using Round = std::function<std::optional<double>(std::size_t)>;
  void runAudioThread(const Round& playRound, const std::function<bool()>& watch);
  // Plays every track once with the transport running; frames go to `outputs` when given.
  void playThrough(double speed, std::vector<AudioTrack>* outputs, const char* stage,
                   const std::function<void(double)>& onTick);
  bool allApplied(std::chrono::steady_clock::time_point deadline);

  std::span<const AudioTrack> mTracks;
  SessionSettings mSettings;
  ProgressLine* mProgress;
  std::vector<std::unique_ptr<HostedInstance>> mInstances;
  std::vector<TrackLane> mLanes;
  std::vector<double> mSampleRates;
  std::size_t mLongestFrames = 0;
};
