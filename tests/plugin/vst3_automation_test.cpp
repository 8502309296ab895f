// Host automation through the real VST 3 interface: the parameter changes a host sends with its
// blocks, over a run of blocks and with many parameters in one block.

#include "tests/host/host_fixture.h"
#include "vst3_test_block.h"

#include "host/hosting/hosted_instance.h"
#include "plugin/stavemark_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlockFrames = 4800;
constexpr double kOn = 1.0;
constexpr double kOff = 0.0;

// Frames the instance has played while not bypassed: a bypassed frame is passed through and
// never reaches the plug-in.
long PlayedFrames(HostedInstance& instance)
{
  return std::lround(instance.status().at("playback").get<double>() * kRate);
}

// Frames whose 512-frame capture windows reached the learn threshold when they were complete.
long CapturedFrames(HostedInstance& instance)
{
  return std::lround(instance.status().at("captured").get<double>() * kRate);
}

std::unique_ptr<HostedInstance> StereoInstance()
{
  auto instance = Deliverable().createInstance();
  EXPECT_TRUE(instance->setupProcessing(kRate, kBlockFrames, 2));
  return instance;
}
} // namespace

// A change list is read from its start in every block: a change that arrives in the second or
// a later block of a run takes effect at its own offset in that block.
TEST(Vst3Automation, ChangesInLaterBlocksTakeEffectAtTheirOffsets)
{
  struct Case
  {
    const char* what;
    std::vector<std::vector<AutomationPoint>> blocks;
    std::vector<long> playedAfterEach;
  };
  const Case cases[] = {
      {"bypass on from the start, off at frame 1200 of the third block",
       {{{kBypass, 0, kOn}}, {}, {{kBypass, 1200, kOff}}},
       {0, 0, 3600}},
      {"bypass switched in every block",
       {{{kBypass, 2400, kOn}},
        {{kBypass, 600, kOff}, {kBypass, 4200, kOn}},
        {{kBypass, 1200, kOff}}},
       {2400, 6000, 9600}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto instance = StereoInstance();
    Block<double> block(kBlockFrames, 0.1);
    for (std::size_t b = 0; b < c.blocks.size(); ++b)
    {
      block.changes.Clear();
      for (const AutomationPoint& point : c.blocks[b])
        ASSERT_TRUE(block.changes.Add(point));
      ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
      EXPECT_EQ(PlayedFrames(*instance), c.playedAfterEach[b]) << "after block " << b + 1;
    }
  }
}

// Each parameter's changes act at their own offsets, whatever the order of the queues, up to
// one queue for every parameter the plug-in has. Raising the learn threshold above the input's
// level stops the capture's windows from counting; the bypass stops the playing.
TEST(Vst3Automation, EveryParameterOfABlockActsAtItsOwnOffset)
{
  constexpr double kLevel = 0.1; // -20 dBFS: above the default threshold, below the highest
  struct Case
  {
    const char* what;
    std::vector<AutomationPoint> first; // the first queues of the block
    std::vector<AutomationPoint> last;  // the last ones
    bool everyParameter;                // a queue for each other parameter in between
    long played;
    long captured;
  };
  const auto threshold = [](HostedInstance& instance, std::int32_t offset)
  {
    return AutomationPoint{kLearnThreshold, offset,
                           instance.normalizedParameter(kLearnThreshold, -10.0)};
  };
  auto probe = StereoInstance();
  const AutomationPoint gain{kOutputGain, 100, probe->normalizedParameter(kOutputGain, 6.0)};
  const Case cases[] = {
      {"output gain at 100 first, bypass at 1000 second", {gain}, {{kBypass, 1000, kOn}}, false,
       1000, 512},
      {"threshold at 1024 first, bypass at 3072 last", {threshold(*probe, 1024)},
       {{kBypass, 3072, kOn}}, true, 3072, 1024},
      {"bypass at 3072 first, threshold at 1024 last", {{kBypass, 3072, kOn}},
       {threshold(*probe, 1024)}, true, 3072, 1024},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto instance = StereoInstance();
    Block<double> block(kBlockFrames, kLevel);
    for (const AutomationPoint& point : c.first)
      ASSERT_TRUE(block.changes.Add(point));
    const auto named = [&](v3_param_id id)
    {
      for (const auto* points : {&c.first, &c.last})
        for (const AutomationPoint& point : *points)
          if (point.id == id)
            return true;
      return false;
    };
    for (v3_param_id id = 0; c.everyParameter && id < kNumParams; ++id)
    {
      const double current = instance->normalizedParameter(id, instance->parameter(id));
      if (!named(id))
      {
        EXPECT_TRUE(block.changes.Add({id, static_cast<std::int32_t>(150 * id), current}));
      }
    }
    for (const AutomationPoint& point : c.last)
      ASSERT_TRUE(block.changes.Add(point));
    ASSERT_EQ(v3_cpp_obj(block.data.input_params)->get_param_count(block.data.input_params),
              c.everyParameter ? kNumParams : 2);

    ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
    EXPECT_EQ(PlayedFrames(*instance), c.played);
    EXPECT_EQ(CapturedFrames(*instance), c.captured);
  }
}
