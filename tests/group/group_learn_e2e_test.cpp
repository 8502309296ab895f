#include "registry_fixture.h"

#include "analysis/capture_progress.h"
#include "analysis/processing_engine.h"
#include "group/group_gains.h"
#include "group/instance_status.h"
#include "tests/analysis/capture_test_support.h"
#include "tests/analysis/synthetic_tracks.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr double kSeconds = 6.0;
constexpr auto kTimeout = 60s;

// One mono track played block by block through an instance, as a host's audio thread does.
class TrackPlayer
{
public:
  TrackPlayer(BrimelStavemark& instance, std::vector<double> audio)
    : mInstance(instance), mAudio(std::move(audio)), mOut(kBlock)
  {
    mInstance.SetupProcessing(kRate, kBlock, 1);
  }

  bool done() const { return mPosition >= mAudio.size(); }

  // The next block of the track with the transport running.
  void playBlock()
  {
    const std::size_t frames = std::min<std::size_t>(kBlock, mAudio.size() - mPosition);
    process(mAudio.data() + mPosition, static_cast<int>(frames), true);
    mPosition += frames;
  }

  // A block of silence with the transport stopped; returns the block's output peak for a unit
  // input, i.e. the gain the block ended at.
  double stoppedBlock()
  {
    std::vector<double> ones(kBlock, 1.0);
    process(ones.data(), kBlock, false);
    return mOut.back();
  }

private:
  void process(const double* input, int frames, bool playing)
  {
    double* in[] = {const_cast<double*>(input)};
    double* out[] = {mOut.data()};
    mInstance.ProcessBuffers(in, out, frames, 1, playing);
  }

  BrimelStavemark& mInstance;
  std::vector<double> mAudio;
  std::vector<double> mOut;
  std::size_t mPosition = 0;
};

// The host's audio thread runs faster than real time, but never further ahead of an instance
// than its capture worker, draining the ring on its own thread, keeps up with.
bool KeepUp(const BrimelStavemark& instance)
{
  return capture_test::KeepUp(
    [&]
    {
      CaptureProgress progress;
      instance.mEngine->getCaptureProgress(progress);
      return progress;
    });
}

bool WaitFor(const std::function<bool()>& done)
{
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!done())
  {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}
}

using GroupLearnTest = RegistryTest;

// The monitor publishes the result of an instance whose host stopped calling block processing,
// and applies the group in the very tick that makes it ready.
TEST_F(GroupLearnTest, TickThatPublishesTheResultAppliesTheGroup)
{
  auto instance = MakeInstance(1, "Kick");
  SetParam(*instance, kTrackType, kTrackKick);
  TrackPlayer player(*instance, synthetic::Kick(kSeconds, kRate));
  EXPECT_TRUE(Contains(Tick(), "[Stavemark] group 1 readiness: 0/1 instances\n"));

  while (!player.done())
  {
    ASSERT_TRUE(KeepUp(*instance));
    player.playBlock();
  }
  player.stoppedBlock();
  ASSERT_EQ(instance->mCaptureReason, kReasonTransportStop);

  std::string out;
  ASSERT_TRUE(WaitFor([&] {
    out = Tick();
    const bool learned = instance->mLearned;
    EXPECT_TRUE(learned || !Contains(out, "readiness")) << out;
    return learned;
  })) << "no result within the time limit";
  EXPECT_TRUE(Contains(out, "[Stavemark] Learn \"Kick\" (instance #" + std::to_string(instance->mLogID) + "): "))
    << out;
  EXPECT_TRUE(Contains(out, "; transport Stop; offline analysis; READY; band=")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] group 1 readiness: 1/1 instances (all learned; auto-applying)\n")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] Auto-apply group=1: 1 instances, reference=\"Kick\"")) << out;
  EXPECT_TRUE(instance->mGroupApplied);
  EXPECT_EQ(instance->mLearnResult.source, kSourceKick);
  EXPECT_EQ(instance->mOutputGain.appliedDB, instance->mEngineGainDB) << "alone, the reference keeps its own gain";
  // The tick also published where the capture stands: no audio block has run since.
  EXPECT_EQ(instance->mAnalyzerStage, ProcessingEngine::kCaptureResult);
  EXPECT_EQ(instance->mCandidateBandIndex, instance->mLearnResult.referenceBandIndex);
}

// A float track too hot to learn (+42 dBFS) fails as soon as its analysis ends, with a reason
// that the status and the log show; its group waits for it as for any failed member.
TEST_F(GroupLearnTest, TrackTooHotToLearnFailsAtOnceAndItsGroupWaits)
{
  auto kick = MakeInstance(3, "Kick");
  auto hot = MakeInstance(3, "Hot");
  SetParam(*kick, kTrackType, kTrackKick);
  TrackPlayer kickPlayer(*kick, synthetic::Kick(kSeconds, kRate));
  TrackPlayer hotPlayer(*hot, synthetic::HotSine(kSeconds, kRate));
  while (!kickPlayer.done())
  {
    ASSERT_TRUE(KeepUp(*kick));
    ASSERT_TRUE(KeepUp(*hot));
    kickPlayer.playBlock();
    hotPlayer.playBlock();
  }

  std::string out;
  ASSERT_TRUE(WaitFor([&] {
    kickPlayer.stoppedBlock();
    hotPlayer.stoppedBlock();
    out += Tick();
    return kick->mLearned && hot->mCaptureReason == kReasonFailed;
  })) << out;
  out += Tick(); // prints the lines of what changed during the last one
  const std::string reason = "No valid analysis reference. Reset Learn to retry.";
  EXPECT_STREQ(LearnStateText(*hot), "learn failed");
  EXPECT_EQ(LastReasonText(*hot), reason);
  const std::string learnLine = "[Stavemark] Learn \"Hot\" (instance #" + std::to_string(hot->mLogID);
  const std::size_t last = out.rfind(learnLine + "): ");
  ASSERT_NE(last, std::string::npos) << out;
  EXPECT_TRUE(Contains(out.substr(last, out.find('\n', last) - last), "; " + reason + "; ")) << out;
  EXPECT_TRUE(Contains(out, "[Stavemark] group 3 readiness: 1/2 instances")) << out;
  EXPECT_FALSE(kick->mGroupApplied) << "the group waits for its failed member";
  EXPECT_FALSE(hot->mGroupApplied);
}

// Several instances of one group learn from their own tracks while the monitor thread runs;
// the group's gains are computed from their results and glided in by block processing.
TEST_F(GroupLearnTest, SeveralInstancesLearnAndTheirGroupGainsAreGlidedIn)
{
  struct Track
  {
    const char* name;
    int trackType;
    std::vector<double> audio;
  };
  std::vector<Track> tracks;
  tracks.push_back({"Kick", kTrackKick, synthetic::Kick(kSeconds, kRate)});
  tracks.push_back({"Snare", kTrackSnare, synthetic::Snare(kSeconds, kRate)});
  tracks.push_back({"Bass", kTrackBass, synthetic::Bass(kSeconds, kRate)});
  tracks.push_back({"Voice", kTrackLeadVocal, synthetic::Voice(kSeconds, kRate)});

  std::vector<std::unique_ptr<BrimelStavemark>> instances;
  std::vector<TrackPlayer> players;
  for (const Track& track : tracks)
  {
    instances.push_back(MakeInstance(2, track.name));
    SetParam(*instances.back(), kTrackType, track.trackType);
  }
  for (std::size_t i = 0; i < tracks.size(); ++i)
    players.emplace_back(*instances[i], tracks[i].audio);

  GetGroupRegistry().start();
  while (!players[0].done())
  {
    for (std::size_t i = 0; i < players.size(); ++i)
    {
      ASSERT_TRUE(KeepUp(*instances[i])) << tracks[i].name;
      players[i].playBlock();
    }
  }
  // Stopped, the host keeps calling block processing, until every gain has settled.
  const bool settled = WaitFor([&] {
    bool all = true;
    for (std::size_t i = 0; i < players.size(); ++i)
    {
      players[i].stoppedBlock();
      all = all && instances[i]->mGroupApplied && instances[i]->mGainSettled;
    }
    return all;
  });
  GetGroupRegistry().stop();
  ASSERT_TRUE(settled) << "the group was not applied within the time limit";

  std::vector<GroupMember> members;
  for (const auto& instance : instances)
    members.push_back({.valid = true,
                       .source = static_cast<std::uint32_t>(instance->mLearnResult.source.load()),
                       .inputLUFS = instance->mLearnResult.referenceBandLUFS - instance->mLearnResult.inputNormalizationDB,
                       .baseGainDB = instance->mEngineGainDB,
                       .maxCorrectionDB = 12.0,
                       .bandIndex = instance->mLearnResult.referenceBandIndex});
  const GroupGainResult expected = ComputeGroupGains(members, kPresetBalanced);
  ASSERT_TRUE(expected.complete);
  EXPECT_EQ(expected.referenceIndex, 1) << "the snare leads";
  for (std::size_t i = 0; i < instances.size(); ++i)
  {
    SCOPED_TRACE(tracks[i].name);
    EXPECT_EQ(instances[i]->mLearnResult.source, SourceForTrackType(tracks[i].trackType, -1));
    EXPECT_DOUBLE_EQ(instances[i]->mOutputGain.appliedDB, expected.gains[i]);
    EXPECT_NEAR(20.0 * std::log10(players[i].stoppedBlock()), expected.gains[i], 0.01);
  }
}
