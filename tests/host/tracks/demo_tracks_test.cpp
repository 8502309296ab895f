/*
 * Checks that each synthesized demo track, at 44.1 and 48 kHz, is classified by the feature
 * tracker as the source its name says, and that no two tracks share a peak level. ClassifyTrack
 * runs a track through one FeatureTracker in 512-frame blocks and hands the finished features to
 * ClassifySource.
 */
#include "analysis/feature_tracker.h"
#include "analysis/learn_result.h"
#include "host/tracks/demo_tracks.h"
#include "plugin/stavemark_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
int ClassifyTrack(const AudioTrack& track)
{
  FeatureTracker tracker;
  tracker.reset(static_cast<int>(track.sampleRate));
  constexpr std::size_t kBlock = 512;
  // The double buffers are sized once and never reallocated, so the pointers taken from them stay
  // valid for every block.
  std::vector<std::vector<double>> block(track.channels.size(), std::vector<double>(kBlock));
  std::vector<const double*> pointers;
  for (const auto& channel : block)
    pointers.push_back(channel.data());
  for (std::size_t start = 0; start < track.frames(); start += kBlock)
  {
    // The last block may be short, for example 1000 frames give 512 then 488; only that many are
    // copied, and that count is what processBlock is told.
    const std::size_t frames = std::min(kBlock, track.frames() - start);
    for (std::size_t c = 0; c < block.size(); ++c)
      std::copy_n(track.channels[c].begin() + static_cast<std::ptrdiff_t>(start), frames, block[c].begin());
    tracker.processBlock(pointers.data(), static_cast<int>(pointers.size()), static_cast<int>(frames), true);
  }
  return ClassifySource(tracker.finish());
}
} // namespace

TEST(DemoTracks, TheAnalysisHearsKickSnareBassAndVoice)
{
  for (const double rate : {44100.0, 48000.0})
  {
    const auto tracks = SynthesizeDemoTracks(rate);
    ASSERT_EQ(tracks.size(), 4u);
    const std::vector<std::pair<std::string, int>> expected = {
      {"kick", kSourceKick}, {"snare", kSourceSnare}, {"bass", kSourceBass}, {"voice", kSourceLeadVocal}};
    // A set drops equal values, so its size reaches the track count only when every peak differs.
    std::set<float> peaks;
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
      EXPECT_EQ(tracks[i].name, expected[i].first);
      EXPECT_EQ(ClassifyTrack(tracks[i]), expected[i].second) << tracks[i].name << " at " << rate;
      float peak = 0.0f;
      for (const auto& channel : tracks[i].channels)
        for (const float sample : channel)
          peak = std::max(peak, std::fabs(sample));
      peaks.insert(peak);
    }
    EXPECT_EQ(peaks.size(), tracks.size()) << "every track has its own level";
  }
}
