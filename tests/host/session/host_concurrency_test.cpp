// Host scenarios with threads at work: instances come and go while the group monitor runs, and
// parameters change from the main thread while automation arrives on the audio thread.

#include "tests/host/host_fixture.h"

#include "host/hosting/hosted_instance.h"
#include "host/session/capture_pacing.h"
#include "host/session/track_lane.h"
#include "plugin/stavemark_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

namespace
{
using namespace std::chrono_literals;
constexpr int kBlock = 512;

// A rack of instance slots played by one audio thread while the main thread fills and empties
// the slots, as a host adds and removes plug-ins during playback. Like the offline host, it
// plays faster than real time but never further ahead of a capture than it can take in: the
// main thread's idle() reads how far each capture is behind and lets its slot play that much.
class Rack
{
public:
  struct Slot
  {
    std::unique_ptr<HostedInstance> instance;
    std::unique_ptr<TrackLane> lane;
    double sampleRate = 48000.0;
    std::size_t channels = 1;
    std::size_t frames = 0;
    std::vector<float> interleaved; // the track's frames
    int group = 1;
    std::size_t position = 0;                // audio thread only
    std::atomic<std::size_t> played{0};      // frames played with the transport running
    std::atomic<std::size_t> allowed{0};     // played may grow up to this
  };

  using Automation = std::function<void(Slot&, std::array<AutomationPoint, 3>&)>;

  // `automation`, when given, fills the parameter changes of every block on the audio thread.
  explicit Rack(std::size_t size, Automation automation = {})
    : mAutomation(std::move(automation)), mSlots(size)
  {
    mAudio = std::thread([this] { run(); });
  }

  ~Rack()
  {
    mStop.store(true);
    mAudio.join();
    for (std::size_t i = 0; i < mSlots.size(); ++i)
      remove(i);
  }

  void insert(std::size_t index, const AudioTrack& track, int group)
  {
    auto slot = std::make_unique<Slot>();
    slot->instance = Deliverable().createInstance();
    ASSERT_TRUE(slot->instance->setupProcessing(track.sampleRate, kBlock, static_cast<int>(track.channels.size())));
    slot->instance->setTrackName(track.name);
    slot->instance->setParameter(kGroupID, group);
    slot->lane =
      std::make_unique<TrackLane>(*slot->instance, track.sampleRate, track.channels.size(), kBlock);
    slot->sampleRate = track.sampleRate;
    slot->channels = track.channels.size();
    slot->frames = track.frames();
    for (std::size_t f = 0; f < track.frames(); ++f)
      for (const auto& channel : track.channels)
        slot->interleaved.push_back(channel[f]);
    slot->group = group;
    slot->allowed.store(static_cast<std::size_t>(
      CaptureHeadroomSeconds(nlohmann::json::object(), track.sampleRate) * track.sampleRate));
    mSlots[index].store(slot.release());
  }

  void remove(std::size_t index)
  {
    std::unique_ptr<Slot> slot(mSlots[index].exchange(nullptr));
    if (!slot)
      return;
    // The audio thread may be inside the round that still saw the slot.
    const std::uint64_t round = mRounds.load();
    while (!mStop.load() && mRounds.load() < round + 2)
      std::this_thread::sleep_for(1ms);
  }

  Slot* slot(std::size_t index) { return mSlots[index].load(); }
  void setTransport(bool playing) { mPlaying.store(playing); }
  void idle()
  {
    Deliverable().context().RunDueTimers();
    for (auto& entry : mSlots)
      if (Slot* slot = entry.load())
      {
        const std::size_t played = slot->played.load();
        const double rate = slot->sampleRate;
        const double headroom = CaptureHeadroomSeconds(slot->instance->status(), rate);
        slot->allowed.store(played + static_cast<std::size_t>(headroom * rate));
      }
  }

  // Ticks the idle timers until every filled slot has played `frames` more than it had and its
  // instance has captured at least `capturedSeconds`, or the limit runs out.
  bool playFor(std::size_t frames, double capturedSeconds, std::chrono::seconds limit)
  {
    std::vector<std::pair<Slot*, std::size_t>> targets;
    for (auto& entry : mSlots)
      if (Slot* slot = entry.load())
        targets.emplace_back(slot, slot->played.load() + frames);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
      std::this_thread::sleep_for(50ms);
      idle();
      if (std::all_of(targets.begin(), targets.end(), [&](const auto& target) {
            return target.first->played.load() >= target.second &&
                   target.first->instance->status().at("captured").template get<double>() >=
                     capturedSeconds;
          }))
        return true;
    }
    return false;
  }

private:
  void run()
  {
    std::array<AutomationPoint, 3> changes{};
    while (!mStop.load())
    {
      const bool playing = mPlaying.load();
      for (auto& entry : mSlots)
        if (Slot* slot = entry.load())
        {
          std::span<const AutomationPoint> automation;
          if (mAutomation)
          {
            mAutomation(*slot, changes);
            automation = changes;
          }
          const std::size_t played = slot->played.load();
          if (playing && played + kBlock > slot->allowed.load())
            continue; // its capture is behind: this slot sits the round out
          const std::size_t available =
            playing ? FramesWithin(slot->frames, slot->position, kBlock) : 0;
          slot->lane->playBlock(slot->position, kBlock, playing,
                                std::span<const float>(slot->interleaved)
                                  .subspan(slot->position * slot->channels,
                                           available * slot->channels),
                                automation);
          if (playing)
          {
            slot->position = (slot->position + kBlock) % slot->frames;
            slot->played.store(played + kBlock);
          }
        }
      mRounds.fetch_add(1);
      std::this_thread::sleep_for(playing ? 1ms : 10ms);
    }
  }

  const Automation mAutomation;
  std::vector<std::atomic<Slot*>> mSlots;
  std::atomic<std::uint64_t> mRounds{0};
  std::atomic<bool> mPlaying{true};
  std::atomic<bool> mStop{false};
  std::thread mAudio;
};

// Waits, ticking the idle timers, until every instance in the rack has its group gain applied.
bool WaitUntilApplied(Rack& rack, std::size_t slots, std::chrono::seconds limit)
{
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::sleep_for(50ms);
    rack.idle();
    bool all = true;
    for (std::size_t i = 0; i < slots && all; ++i)
      if (Rack::Slot* slot = rack.slot(i))
        all = slot->instance->status().at("applied").get<bool>();
    if (all)
      return true;
  }
  return false;
}
} // namespace

TEST(HostConcurrency, ThirtyTwoInstancesInFourGroupsComeAndGoInRandomOrder)
{
  constexpr std::size_t kSlots = 32;
  const auto tracks = DemoTracks({"kick", "snare", "bass", "voice"}, 48000.0, 2.0);
  std::mt19937 random(32);
  std::vector<std::size_t> order(kSlots);
  std::iota(order.begin(), order.end(), 0);

  Rack rack(kSlots);
  std::shuffle(order.begin(), order.end(), random);
  for (const std::size_t index : order)
  {
    rack.insert(index, tracks[index % tracks.size()], static_cast<int>(index % 4) + 1);
    rack.idle();
  }
  ASSERT_TRUE(rack.playFor(12000, 0.0, 60s));
  // Half of them leave during playback, in random order, and some come back.
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t i = 0; i < kSlots / 2; ++i)
  {
    rack.remove(order[i]);
    rack.idle();
    if (i % 4 == 0)
      rack.insert(order[i], tracks[order[i] % tracks.size()], static_cast<int>(order[i] % 4) + 1);
  }
  // Every track plays in full since it was added, and as often as it takes to capture enough
  // to learn from (a kick's 2 s hold little audio above the threshold).
  ASSERT_TRUE(rack.playFor(tracks.front().frames(), 1.0, 120s));
  rack.setTransport(false);
  EXPECT_TRUE(WaitUntilApplied(rack, kSlots, 60s));
  for (std::size_t i = 0; i < kSlots; ++i)
  {
    if (Rack::Slot* slot = rack.slot(i))
    {
      EXPECT_EQ(slot->instance->status().at("groupID").get<int>(), slot->group);
    }
  }

  std::shuffle(order.begin(), order.end(), random);
  for (const std::size_t index : order)
    rack.remove(index);
}

TEST(HostConcurrency, ParameterWritesFromMainThreadWithAutomationOnAudioThread)
{
  constexpr std::size_t kSlots = 4;
  const auto tracks = DemoTracks({"kick", "snare", "bass", "voice"}, 48000.0, 2.0);
  std::atomic<bool> automate{true};
  Rack rack(kSlots, [&](Rack::Slot& slot, std::array<AutomationPoint, 3>& changes) {
    const double phase = static_cast<double>(slot.position % 48000) / 48000.0;
    const double value = automate.load() ? phase : 0.5;
    changes = {{{kOutputGain, 0, value}, {kSourceOffset0 + 1, 7, value}, {kSourceOffset0 + 4, 100, 1.0 - value}}};
  });
  for (std::size_t i = 0; i < kSlots; ++i)
    rack.insert(i, tracks[i], 1);

  std::mt19937 random(4);
  const std::array<v3_param_id, 8> ids = {kOutputGain, kGroupPreset, kTrackType, kLearnThreshold,
                                            kOffsetType, kSourceOffset0, kSourceOffset0 + 3, kSourceOffset11};
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until)
  {
    for (std::size_t i = 0; i < kSlots; ++i)
    {
      const auto& controller = rack.slot(i)->instance->controller();
      controller->set_parameter_normalised(controller.get(), ids[random() % ids.size()],
                                           std::uniform_real_distribution<double>(0, 1)(random));
    }
    rack.idle();
    std::this_thread::sleep_for(2ms);
  }

  // Everything back to where a balance is possible; the tracks play once more, then stop.
  automate.store(false);
  for (std::size_t i = 0; i < kSlots; ++i)
  {
    HostedInstance& instance = *rack.slot(i)->instance;
    instance.setParameter(kGroupPreset, 0);
    instance.setParameter(kTrackType, 0);
    instance.setParameter(kLearnThreshold, -50.0);
    for (v3_param_id id = 0; id < static_cast<v3_param_id>(kNumParams); ++id)
    {
      const auto& controller = instance.controller();
      const double normalized = controller->get_parameter_normalised(controller.get(), id);
      EXPECT_TRUE(normalized >= 0.0 && normalized <= 1.0) << "parameter " << id;
    }
  }
  ASSERT_TRUE(rack.playFor(tracks.front().frames(), 1.0, 120s));
  rack.setTransport(false);
  EXPECT_TRUE(WaitUntilApplied(rack, kSlots, 60s));
}

TEST(HostConcurrency, SixtyFourInstancesAllLearnWhileEveryCoreIsBusy)
{
  const auto tracks = NumberedCopies(DemoTracks({"snare", "bass", "voice"}, 48000.0, 2.0), 64);
  BusyCores busy;
  // The session plays at 16x real time unless a capture falls behind; none may overflow.
  HostSession session(Deliverable(), tracks, {});
  session.play();
  session.waitUntilApplied();
  for (const auto& status : session.statuses())
  {
    EXPECT_TRUE(status.at("ready").get<bool>()) << status.dump();
    EXPECT_TRUE(status.at("applied").get<bool>()) << status.dump();
  }
}
