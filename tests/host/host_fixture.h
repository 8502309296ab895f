#pragma once

#include "host/hosting/plugin_module.h"
#include "host/session/host_session.h"
#include "host/tracks/audio_track.h"
#include "host/tracks/demo_tracks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The built deliverable, loaded once per test program as a host loads it.
inline PluginModule& Deliverable()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

// The demo's tracks of the given names, synthesised at `rate` for `seconds`.
inline std::vector<AudioTrack> DemoTracks(std::vector<std::string> names, double rate = 48000.0,
                                          double seconds = 3.0)
{
  std::vector<AudioTrack> chosen;
  for (AudioTrack& track : SynthesizeDemoTracks(rate, seconds))
    for (const std::string& name : names)
      if (track.name == name)
        chosen.push_back(std::move(track));
  return chosen;
}

// `count` tracks taking the given kinds in turn, each name followed by its number.
inline std::vector<AudioTrack> NumberedCopies(const std::vector<AudioTrack>& kinds,
                                              std::size_t count)
{
  std::vector<AudioTrack> tracks;
  for (std::size_t i = 0; i < count; ++i)
  {
    tracks.push_back(kinds[i % kinds.size()]);
    tracks.back().name += std::to_string(i);
  }
  return tracks;
}

inline std::vector<double> TargetGains(const std::vector<nlohmann::json>& statuses)
{
  std::vector<double> gains;
  for (const auto& status : statuses)
    gains.push_back(status.at("targetGain").get<double>());
  return gains;
}

// One spinning thread per core for as long as it lives, as other programs load a machine.
class BusyCores
{
public:
  BusyCores()
  {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      mThreads.emplace_back([this] {
        while (!mStop.load(std::memory_order_relaxed))
        {
        }
      });
  }
  ~BusyCores()
  {
    mStop.store(true);
    for (std::thread& thread : mThreads)
      thread.join();
  }

private:
  std::atomic<bool> mStop{false};
  std::vector<std::thread> mThreads;
};
