/*
 * Exercises saving and restoring a BrimelStavemark's state. SerializeState writes a 4-byte length
 * followed by a JSON document that holds the parameters by name and the learn result.
 * UnserializeState reads that back, or else falls back to a bare list of parameter values. A
 * restore sets flags such as mRestorePending, mGroupChanged and mTrackTypeChanged, which later
 * processing consumes; the tests inspect those flags straight after a restore. Further tests cover
 * the VST 3 state stream with its trailing bypass word, and how a restore coordinates with an
 * audio block or an engine reset through mLearnMutex and mResetState.
 */
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/processing_engine.h"
#include "group/group_registry.h"
#include "host/hosting/host_context.h"
#include "host/hosting/memory_stream.h"
#include "platform/vst3/instance.h"
#include "plugin_test_support.h"

namespace
{

// Compared byte for byte with a fresh instance's document: keys appear in alphabetical order and
// the Reserved parameters are absent, so any change to a name, a default or the number format
// breaks the golden test.
const std::string kFreshDocument =
  R"({"groupApplied":false,"groupPreset":0,"learnThresholdUnit":"dBFS peak","params":[)"
  R"({"name":"Output Gain","value":0.0},{"name":"Bypass","value":0.0},)"
  R"({"name":"Group Preset","value":0.0},{"name":"Group ID","value":1.0},)"
  R"({"name":"Track Type","value":0.0},{"name":"Learn Threshold","value":-50.0},)"
  R"({"name":"Offset Type","value":9.0},{"name":"Other Offset","value":0.0},)"
  R"({"name":"Kick Offset","value":0.0},{"name":"Snare Offset","value":0.0},)"
  R"({"name":"Bass Offset","value":0.0},{"name":"Lead Vocal Offset","value":0.0},)"
  R"({"name":"Backing Vocals Offset","value":0.0},{"name":"Guitar Offset","value":0.0},)"
  R"({"name":"Synth Offset","value":0.0},{"name":"Keyboards Offset","value":0.0},)"
  R"({"name":"Drums Offset","value":0.0},{"name":"Claps Offset","value":0.0},)"
  R"({"name":"Cymbals Offset","value":0.0}],)"
  R"("stavemark":{"formulaVersion":10,"ready":false},"version":"1.0.0"})";

// A kick learned in band 1, as the engine publishes it.
LearnResult KickResult()
{
  // Fields in order: momentary loudness -14, input normalisation 6 dB, reference band loudness -20
  // at band index 1, source boost 3 dB, then the chosen and the detected source, matching the
  // stavemark object the learned round trip expects.
  return {-14.0, 6.0, -20.0, 1, 3.0, kSourceKick, kSourceKick};
}

InstanceStatus StatusOf(BrimelStavemark& instance)
{
  // Returns a fresh InstanceStatus filled by BuildInstanceStatus, so each call reflects the
  // instance at that moment.
  InstanceStatus status;
  BuildInstanceStatus(instance, status);
  return status;
}

iplug::IByteChunk Chunk(std::string_view bytes)
{
  // Raw bytes with no length prefix, for chunks that must fail the framed reading.
  iplug::IByteChunk chunk;
  chunk.PutBytes(bytes.data(), bytes.size());
  return chunk;
}

iplug::IByteChunk FramedChunk(std::string_view text)
{
  // Frames text as SerializeState does: an int32 length, then the text with no terminator.
  iplug::IByteChunk chunk;
  chunk.Put(static_cast<std::int32_t>(text.size()));
  chunk.PutBytes(text.data(), text.size());
  return chunk;
}

std::string DocumentText(const iplug::IByteChunk& chunk)
{
  // Skips the 4-byte length and returns the rest as text; it expects a chunk of at least 4 bytes.
  return {reinterpret_cast<const char*>(chunk.GetData()) + 4,
          static_cast<std::size_t>(chunk.Size() - 4)};
}

// The monitor stays still: these tests look at the instance right after a restore, before
// any tick could consume its flags.
class StateChunk : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { GetGroupRegistry().stop(); }

  ScopedDataHome home;
  RecordingStavemark plugin;
};

TEST_F(StateChunk, FreshInstanceWritesTheGoldenDocumentAndReadsBackLearning)
{
  iplug::IByteChunk chunk;
  ASSERT_TRUE(plugin.SerializeState(chunk));
  std::int32_t length = 0;
  // Get returns the position after the value, so 4 means the length came from the first four
  // bytes, and that length must cover exactly the rest of the chunk.
  ASSERT_EQ(chunk.Get(length, 0), 4);
  EXPECT_EQ(length, chunk.Size() - 4);
  EXPECT_EQ(DocumentText(chunk), kFreshDocument);

  RecordingStavemark other;
  // Changing these first shows that the restore overwrites every parameter, not only those still
  // at their defaults.
  SetPlain(other, kGroupID, 5.0);
  SetPlain(other, kTrackType, 3.0);
  SetPlain(other, kSourceOffset0 + 2, 4.0);
  EXPECT_EQ(other.UnserializeState(chunk, 0), chunk.Size());
  for (int p = 0; p < kNumParams; ++p)
    EXPECT_EQ(other.GetParam(p)->Value(), plugin.GetParam(p)->Value()) << p;
  EXPECT_EQ(other.mGroupID, 1);
  EXPECT_EQ(other.mTrackType, kTrackAuto);
  EXPECT_TRUE(other.mLearnArmed);
  EXPECT_FALSE(other.mLearned);
  EXPECT_FALSE(other.mRestorePending);
  EXPECT_FALSE(other.mGroupChanged);
  // Even an automatic Track Type is flagged as changed after this restore, and 0xFFF sets twelve
  // bits, as many as the document's offset entries.
  EXPECT_TRUE(other.mTrackTypeChanged);
  EXPECT_TRUE(other.mRestoredOffsetsPending);
  EXPECT_EQ(other.mOffsetPushMask, 0xFFFu);

  // An instance built with the AAX Windows identity writes version 1.0.2, where the default
  // instance writes 1.0.0.
  BrimelStavemark aaxWindows(iplug::InstanceInfo{&kAAXWindowsIdentity, {}});
  iplug::IByteChunk aaxChunk;
  aaxWindows.SerializeState(aaxChunk);
  EXPECT_NE(DocumentText(aaxChunk).find(R"("version":"1.0.2")"), std::string::npos);
}

TEST_F(StateChunk, LearnedInstanceRoundTripsWithItsGainInForceAtTheFirstBlock)
{
  // Sets the learned state by hand, so the document carries ready:true and the full result.
  plugin.mLearnResult.Store(KickResult());
  plugin.mLearned = true;
  plugin.mLearnArmed = false;
  SetPlain(plugin, kOutputGain, -4.5);
  iplug::IByteChunk chunk;
  plugin.SerializeState(chunk);
  const std::string text = DocumentText(chunk);
  EXPECT_NE(text.find(R"({"name":"Output Gain","value":-4.5})"), std::string::npos);
  EXPECT_NE(text.find(R"("stavemark":{"detectedSource":1,"formulaVersion":10,)"
                      R"("inputNormalizationDB":6.0,"momentaryLUFS":-14.0,"ready":true,)"
                      R"("referenceBandIndex":1,"referenceBandLUFS":-20.0,"source":1,)"
                      R"("sourceBoostDB":3.0})"),
            std::string::npos)
    << text;

  RecordingStavemark restored;
  ASSERT_EQ(restored.UnserializeState(chunk, 0), chunk.Size());
  EXPECT_TRUE(restored.mLearned);
  EXPECT_FALSE(restored.mLearnArmed);
  EXPECT_TRUE(restored.mRestorePending);
  EXPECT_TRUE(restored.mGroupChanged);  // the monitor applies the group's gain again
  EXPECT_FALSE(restored.mGroupApplied);
  EXPECT_EQ(restored.GetParam(kOutputGain)->Value(), -4.5);
  // The applied output gain already holds the restored -4.5 before any block runs; the engine gain
  // checked next sums to -32 - 30 + 24 + 26 + 3 = -9 dB.
  EXPECT_EQ(restored.mOutputGain.appliedDB, -4.5);
  // Band 1 target -32 moved to the -30 output target, plus the normalisation gap and the boost.
  EXPECT_DOUBLE_EQ(restored.mEngineGainDB, -32.0 - 30.0 + 24.0 + (6.0 + 20.0) + 3.0);

  EXPECT_EQ(StatusOf(restored).effectiveGain, -4.5) << "the restored gain, about to take effect";

  // The first block runs with the restore still pending; a constant 1.0 input lets each output
  // sample be compared directly with the linear gain.
  restored.SetupProcessing(44100.0, 64, 2);
  AudioBuffers audio(2, 64, 1.0);
  audio.ProcessThrough(restored, true);
  // Both channels must match this factor at their first and last samples, so the restored gain
  // holds from the block's very first sample.
  const double gain = std::exp(-4.5 * kDBToLinear);
  EXPECT_NEAR(audio.out[0][0], gain, 1e-12);
  EXPECT_NEAR(audio.out[1][63], gain, 1e-12);
  EXPECT_FALSE(restored.mRestorePending);
  EXPECT_TRUE(restored.mLearned);
  EXPECT_FALSE(restored.mLearnArmed);  // no new learn
  // After the block, the engine holds the restored result, and its computed gain equals the one
  // the restore derived, so the pending restore reached the engine in that block.
  EXPECT_TRUE(restored.mEngine->mHasResult);
  EXPECT_DOUBLE_EQ(restored.mEngineGainDB, restored.mEngine->mComputedGainDB);
  EXPECT_NEAR(StatusOf(restored).effectiveGain, -4.5, 1e-9) << "the gain in force";

  // The group applies the same gain again, as it does on reopening: nothing moves.
  RequestGain(restored, -4.5);
  // Two further blocks give a re-requested gain time to take effect; the output staying at the
  // same factor shows that repeating the gain already in force changes nothing.
  audio.ProcessThrough(restored, true);
  audio.ProcessThrough(restored, true);
  EXPECT_NEAR(audio.out[0][0], gain, 1e-12);
  EXPECT_NEAR(StatusOf(restored).effectiveGain, -4.5, 1e-9);
}

TEST_F(StateChunk, RestoreTakesBypassTrackTypeAndOffsetsFromTheDocumentAlone)
{
  // Builds a learned version 10 document that names only Bypass and Track Type, so any other value
  // the restore sets cannot come from the document; std::to_string writes six decimals, which are
  // still valid JSON numbers.
  const auto learnedDocument = [](double bypass, int trackType)
  {
    return R"({"learnThresholdUnit":"dBFS peak","params":[{"name":"Bypass","value":)" +
           std::to_string(bypass) + R"(},{"name":"Track Type","value":)" +
           std::to_string(trackType) +
           R"(}],"stavemark":{"detectedSource":1,"formulaVersion":10,"inputNormalizationDB":6.0,)"
           R"("momentaryLUFS":-14.0,"ready":true,"referenceBandIndex":1,"referenceBandLUFS":-20.0,)"
           R"("source":1,"sourceBoostDB":3.0}})";
  };
  // Kick's offset parameter, found by adding the source index to the first offset parameter.
  const int kickOffset = kSourceOffset0 + int{kSourceKick};
  // Non-default values before the restore: bypass is expected to follow the document's 0, and the
  // kick offset, absent from the document, is expected back at 0.
  SetPlain(plugin, kBypass, 1.0);
  SetPlain(plugin, kickOffset, 5.0);
  const iplug::IByteChunk manualBass = FramedChunk(learnedDocument(0.0, kTrackBass));
  ASSERT_EQ(plugin.UnserializeState(manualBass, 0), manualBass.Size());
  ASSERT_TRUE(plugin.mLearned);
  EXPECT_FALSE(plugin.GetBypassed());
  EXPECT_EQ(plugin.GetParam(kickOffset)->Value(), 0.0) << "not in the document";
  EXPECT_EQ(plugin.mAppliedSourceOffsets[kSourceKick], 0.0);
  EXPECT_TRUE(plugin.mTrackTypeChanged) << "a manual Track Type re-selects the engine's source";

  // Restores again on the same instance: an automatic Track Type leaves mTrackTypeChanged clear,
  // and bypass follows the document's 1.
  const iplug::IByteChunk automatic = FramedChunk(learnedDocument(1.0, kTrackAuto));
  ASSERT_EQ(plugin.UnserializeState(automatic, 0), automatic.Size());
  EXPECT_TRUE(plugin.GetBypassed());
  EXPECT_FALSE(plugin.mTrackTypeChanged);
}

TEST_F(StateChunk, OffsetsAreSavedAsEditedOrAsTheGroupHoldsThem)
{
  SetPlain(plugin, kSourceOffset0 + 1, 2.5);  // edited, not merged yet
  plugin.mAppliedSourceOffsets[kSourceSnare] = -1.5;     // the group's value
  iplug::IByteChunk chunk;
  // Kick's saved value is its edited parameter, and Snare's is the group-held applied value,
  // though Snare's parameter was never set.
  plugin.SerializeState(chunk);
  const std::string text = DocumentText(chunk);
  EXPECT_NE(text.find(R"({"name":"Kick Offset","value":2.5})"), std::string::npos);
  EXPECT_NE(text.find(R"({"name":"Snare Offset","value":-1.5})"), std::string::npos);
}

TEST_F(StateChunk, RestoreRulesForOlderDocuments)
{
  // Values that the document either replaces or does not name, to show which rule each one
  // follows.
  SetPlain(plugin, kLearnThreshold, -20.0);
  SetPlain(plugin, kBypass, 1.0);
  // An older document: it uses the Apply Group name, gives no threshold unit, has formula version
  // 3, and holds a Group Preset and a Snare Offset above their limits.
  const std::string text =
    R"({"groupPreset":12,"params":[{"name":"Apply Group","value":1.0},)"
    R"({"name":"Learn Threshold","value":-30.0},{"name":"Group ID","value":3.0},)"
    R"({"name":"Output Gain","value":-4.5},{"name":"Snare Offset","value":30.0}],)"
    R"("stavemark":{"formulaVersion":3,"ready":true,"momentaryLUFS":-14.0,)"
    R"("inputNormalizationDB":6.0,"referenceBandLUFS":-20.0,"referenceBandIndex":1,)"
    R"("sourceBoostDB":3.0,"source":1}})";
  const iplug::IByteChunk chunk = FramedChunk(text);
  EXPECT_EQ(plugin.UnserializeState(chunk, 0), chunk.Size());
  // Apply Group is read into Reserved 4 as 0; Group Preset 12 is cut to 8 and the Snare offset 30
  // to 12, in both the parameter and the instance's copy.
  EXPECT_EQ(plugin.GetParam(kReserved4)->Value(), 0.0);
  EXPECT_EQ(plugin.GetParam(kLearnThreshold)->Value(), -50.0);  // no unit given
  EXPECT_EQ(plugin.mLearnThresholdDB, -50.0);
  EXPECT_EQ(plugin.GetParam(kGroupPreset)->Value(), 8.0);
  EXPECT_EQ(plugin.mGroupPreset, 8);
  EXPECT_EQ(plugin.mGroupID, 3);
  EXPECT_EQ(plugin.GetParam(kSourceOffset0 + 2)->Value(), 12.0);
  EXPECT_EQ(plugin.mAppliedSourceOffsets[kSourceSnare], 12.0);
  EXPECT_TRUE(plugin.GetBypassed());  // not named, so it keeps its value
  // Version 3 is unknown: the parameters come back, the learn result does not.
  EXPECT_FALSE(plugin.mLearned);
  EXPECT_TRUE(plugin.mLearnArmed);
  // Output Gain -4.5 is in the document, but it is expected back at 0 with unity linear gain when
  // the learn result is not restored.
  EXPECT_EQ(plugin.GetParam(kOutputGain)->Value(), 0.0);
  EXPECT_EQ(plugin.mOutputGain.linear, 1.0);
}

TEST_F(StateChunk, DocumentsAreReadFromTheirStartAndChunksThatAreNoneAreRefused)
{
  const std::string document = R"({"params":[{"name":"Group ID","value":6.0}]})";
  struct Case
  {
    const char* what;
    iplug::IByteChunk chunk;
    int start;
    int endPos;
    bool read;  // the document was read; else the chunk was refused and changed nothing
  };
  // Three junk bytes precede a framed document that is read from start 3; endPos is then the whole
  // chunk size.
  iplug::IByteChunk offset = Chunk("abc");
  offset.Put(static_cast<std::int32_t>(document.size()));
  offset.PutBytes(document.data(), document.size());
  // The frame's length counts the NUL and the junk, so the whole chunk is consumed while the
  // document text stops at the NUL.
  iplug::IByteChunk withNul = FramedChunk(document + std::string("\0junk", 5));
  // Chunks too short to hold one parameter value, so they are no parameter list either.
  iplug::IByteChunk pastEnd;
  pastEnd.Put(std::int32_t{100});
  pastEnd.PutBytes("{}", 2);
  iplug::IByteChunk negative;
  negative.Put(std::int32_t{-8});
  // A refused chunk returns -1 and leaves Group ID at 2 and the threshold at -40; a chunk that is
  // read returns the end of its frame.
  const Case cases[] = {
    {"fewer than 4 bytes", Chunk("\x01\x02\x03"), 0, -1, false},
    {"length past the end", pastEnd, 0, -1, false},
    {"negative length", negative, 0, -1, false},
    {"start past the end", FramedChunk(document), 1000, -1, false},
    {"negative start", FramedChunk(document), -1, -1, false},
    {"start above 0", offset, 3, offset.Size(), true},
    {"NUL inside the text", withNul, 0, withNul.Size(), true},
    {"malformed text", FramedChunk("{]"), 0, -1, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A fresh instance per case, so one case's restore cannot affect the next.
    RecordingStavemark instance;
    SetPlain(instance, kGroupID, 2.0);
    SetPlain(instance, kLearnThreshold, -40.0);
    EXPECT_EQ(instance.UnserializeState(c.chunk, c.start), c.endPos);
    EXPECT_EQ(instance.mGroupID, c.read ? 6 : 2);
    // The document names no threshold unit, so its reading returns the threshold to -50.
    EXPECT_EQ(instance.GetParam(kLearnThreshold)->Value(), c.read ? -50.0 : -40.0);
    EXPECT_TRUE(instance.mLearnArmed);
  }
}

TEST_F(StateChunk, BinaryFallbackReadsRawParameterValues)
{
  // One raw double per parameter in index order, with no length prefix, which UnserializeState
  // reads as a bare parameter list.
  const double values[kNumParams] = {5.0,  1.0,  3.0, 1.0, 1.0, 20.0, 6.0, 1.0,
                                     1.0,  5.0,  -20.0, 2.0, 3.0, 4.0, 1.5, 0.0,
                                     0.0,  0.0,  0.0, 0.0, 0.0, 0.0, 0.0, -2.0};
  iplug::IByteChunk chunk;
  for (const double v : values)
    chunk.Put(v);
  chunk.Put(std::int32_t{1});  // the VST 3 bypass word follows the values

  SetPlain(plugin, kGroupID, 3.0);
  // The returned position covers only the values, 8 bytes each; the trailing bypass word is not
  // counted.
  EXPECT_EQ(plugin.UnserializeState(chunk, 0), kNumParams * 8);
  EXPECT_TRUE(plugin.GetBypassed());
  EXPECT_EQ(plugin.GetParam(kGroupID)->Value(), 6.0);
  EXPECT_EQ(plugin.mGroupID, 6);
  // Of the written values, only Group ID is expected to stay; Group Preset, Track Type, Learn
  // Threshold, Offset Type, Reserved 5, the parameters in the loop below and every applied offset
  // are expected at values other than those written.
  EXPECT_EQ(plugin.GetParam(kGroupPreset)->Value(), 0.0);
  EXPECT_EQ(plugin.GetParam(kTrackType)->Value(), 0.0);
  EXPECT_EQ(plugin.GetParam(kLearnThreshold)->Value(), -50.0);
  EXPECT_EQ(plugin.GetParam(kOffsetType)->Value(), 9.0);
  EXPECT_EQ(plugin.GetParam(kReserved5)->Value(), 12.0);
  for (const int p : {kOutputGain, kReserved3, kReserved4, kReserved7, kReserved8})
    EXPECT_EQ(plugin.GetParam(p)->Value(), 0.0) << p;
  for (int i = 0; i < kNumSources; ++i)
    EXPECT_EQ(plugin.mAppliedSourceOffsets[i], 0.0) << i;
  EXPECT_TRUE(plugin.mLearnArmed);
  EXPECT_FALSE(plugin.mLearned);
}

TEST_F(StateChunk, Vst3StateCarriesTheBypassWordAfterTheChunk)
{
  HostContext host("tests");
  // Wraps a RecordingStavemark in a VST 3 instance and initializes its component against the
  // shared host; the raw instance pointer is kept to reach plugin() directly.
  const auto makeInstance = [&host] {
    auto* instance = new vst3::Vst3Instance(std::make_unique<RecordingStavemark>());
    auto component = vst3::Ptr<v3_funknown>::Adopt(instance->Unknown())
                         .Query<v3_component>(v3_component_iid);
    EXPECT_EQ(v3_cpp_obj_initialize(component.get(), host.Interface()), vst3::kResultOk);
    return std::pair(instance, component);
  };
  const auto [saving, savingComponent] = makeInstance();
  const auto [loading, loadingComponent] = makeInstance();
  saving->plugin().SetBypassed(true);
  MemoryStream stream;
  ASSERT_EQ(savingComponent->get_state(savingComponent.get(), stream.Interface()), vst3::kResultOk);
  std::int32_t length = 0;
  // The stream holds the 4-byte length, the document and then one 4-byte bypass word, so its size
  // must be exactly 4 + length + 4.
  std::memcpy(&length, stream.bytes().data(), 4);
  ASSERT_EQ(stream.bytes().size(), static_cast<std::size_t>(4 + length + 4));
  std::int32_t bypassWord = 0;
  std::memcpy(&bypassWord, stream.bytes().data() + 4 + length, 4);
  EXPECT_EQ(bypassWord, 1);

  // A separate stream over the saved bytes, so the load reads them from the start.
  MemoryStream saved(stream.bytes());
  EXPECT_EQ(loadingComponent->set_state(loadingComponent.get(), saved.Interface()), vst3::kResultOk);
  EXPECT_TRUE(loading->plugin().GetBypassed());
  for (const auto& component : {savingComponent, loadingComponent})
    v3_cpp_obj_terminate(component.get());
}

// The restore's engine work waits for an audio block's learn section to end, and is left to a
// reset that is under way.
TEST_F(StateChunk, RestoreTakesTheEngineSectionOrLeavesTheEngineToAReset)
{
  // stateBefore and stateAfter are ResetState values given as integers; engineReset means the
  // restore cleared the engine's result, leaving mHasResult false.
  struct Case
  {
    const char* what;
    int stateBefore;
    bool released;  // by the audio block once the restore waits for it
    int stateAfter;
    bool engineReset;
  };
  const Case cases[] = {
    {"idle", 0, false, 0, true},
    {"audio block inside its section", 2, true, 0, true},
    {"reset requested while idle", 1, false, 1, false},
    {"reset waiting for its completion", 4, false, 4, false},
    {"section never released: a reset takes over", 2, false, 3, false},
  };
  // One fresh document is restored into every case's instance, so only the reset state differs
  // between cases.
  iplug::IByteChunk fresh;
  plugin.SerializeState(fresh);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    RecordingStavemark instance;
    // Gives the engine a result first, so that a cleared engine shows as mHasResult false.
    ASSERT_TRUE(instance.mEngine->restoreLearnResult(KickResult(), -30.0));
    instance.mResetState.overwrite(static_cast<ResetState>(c.stateBefore));
    std::thread audio;
    std::atomic<bool> restored{false};
    // In the released case, a thread plays the audio block. Each successful try_lock is undone at
    // once so the restore can take the mutex, and the first failure means the restore holds it and
    // is waiting, so the thread sets the state back to idle. If the restore finishes first, the
    // thread simply returns.
    if (c.released)
      audio = std::thread([&instance, &restored] {
        // The restore holds the learn mutex while it waits for the section: the block leaves
        // once the restore is seen waiting, not after a delay that a busy machine outlasts.
        while (instance.mLearnMutex.try_lock())
        {
          instance.mLearnMutex.unlock();
          if (restored)
            return;
          std::this_thread::yield();
        }
        instance.mResetState.overwrite(ResetState::kIdle);
      });
    EXPECT_EQ(instance.UnserializeState(fresh, 0), fresh.Size());
    // Set once the restore returns, so a thread still spinning stops instead of polling a lock
    // that will not be held again.
    restored = true;
    if (audio.joinable())
      audio.join();
    // A restore during a requested or completing reset leaves the state and the engine's result
    // alone; a section that is never released ends at the case's stateAfter with the engine left
    // to the reset.
    EXPECT_EQ(instance.mResetState.state(), static_cast<ResetState>(c.stateAfter));
    EXPECT_EQ(instance.mEngine->mHasResult, !c.engineReset);
    EXPECT_TRUE(instance.mLearnArmed);
  }
}

} // namespace
