// How long a group takes to balance once the transport stops: a group of many long stereo
// tracks against one track alone, all through the built deliverable as the offline host runs it.
// Also reports the peak memory of the whole run.

#include "host/hosting/plugin_module.h"
#include "host/session/host_session.h"
#include "host/tracks/demo_tracks.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

// The demo's four kinds of track, stereo, each kind at several levels and a slightly different
// stereo width, so that no two tracks of the group are alike.
std::vector<AudioTrack> StereoTracks(std::size_t count, double seconds)
{
  const std::vector<AudioTrack> kinds = SynthesizeDemoTracks(kRate, seconds);
  std::vector<AudioTrack> tracks;
  for (std::size_t i = 0; i < count; ++i)
  {
    const AudioTrack& kind = kinds[i % kinds.size()];
    const std::size_t variant = i / kinds.size();
    AudioTrack track;
    track.name = kind.name + std::to_string(variant + 1);
    track.sampleRate = kRate;
    const float level = std::pow(10.0f, -3.0f * static_cast<float>(variant) / 20.0f);
    const float width = 1.0f - 0.1f * static_cast<float>(variant);
    track.channels = {kind.channels.front(), kind.channels.back()};
    for (float& sample : track.channels[0])
      sample *= level;
    for (float& sample : track.channels[1])
      sample *= level * width;
    tracks.push_back(std::move(track));
  }
  return tracks;
}

// Seconds from the transport stop until every gain of the group is applied.
double SecondsFromStopToApplied(PluginModule& module, const std::vector<AudioTrack>& tracks)
{
  HostSession session(module, tracks, {});
  session.play();
  const auto stop = std::chrono::steady_clock::now();
  session.waitUntilApplied();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
}

double PeakMemoryMB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void GroupApplyTime(benchmark::State& state)
{
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto seconds = static_cast<double>(state.range(1));
  PluginModule module(STAVEMARK_VST3_MODULE);
  const std::vector<AudioTrack> tracks = StereoTracks(count, seconds);
  for (auto _ : state)
  {
    // One track of each kind alone, then the whole group, in the same run.
    double single = 0.0;
    const std::size_t kinds = std::min<std::size_t>(count, 4);
    for (std::size_t k = 0; k < kinds; ++k)
      single += SecondsFromStopToApplied(module, {tracks[k]}) / static_cast<double>(kinds);
    const double group = SecondsFromStopToApplied(module, tracks);
    state.SetIterationTime(group);
    state.counters["single_s"] = single;
    state.counters["group_s"] = group;
    state.counters["group_per_single"] = group / single;
    state.counters["target_s"] = 8.5 * single + 0.2;
  }
  state.counters["peak_MB"] = PeakMemoryMB();
}
} // namespace

// 16 tracks of 3 minutes, 32 of 4 minutes; the small group is the smoke run that ctest makes.
BENCHMARK(GroupApplyTime)
    ->Args({16, 180})
    ->Args({32, 240})
    ->Args({4, 6})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
