/*
 * Each case builds a byte stream, hands it to the component's set_state through a MemoryStream,
 * and compares a Snapshot taken before with one taken after. The first test gets its instance from
 * a playing HostSession, so the saved state it cuts and damages is a full one with text. The
 * second test uses a bare instance and feeds it lists made by ParameterList from ValidValues with
 * one value changed. Both tests share the one module that Module loads.
 */
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/hosting/hosted_instance.h"
#include "host/hosting/memory_stream.h"
#include "host/hosting/plugin_module.h"
#include "host/session/host_session.h"
#include "host/tracks/demo_tracks.h"
#include "plugin/stavemark_types.h"

// Saved states as a host hands them back through the component's setState: a stream cut short,
// failing or damaged is refused and leaves the instance as it was; the plain list of parameter
// values that builds without the document saved still loads.

namespace
{

// The module is a function-local static, so it is loaded once and both tests create their
// instances from it.
PluginModule& Module()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

// Everything the host and the group see of an instance.
struct Snapshot
{
  std::vector<double> parameters;
  nlohmann::json status;
  std::vector<std::uint8_t> state;

  // The saved bytes are part of the snapshot, so a refused load that changed hidden state still
  // fails the comparison even when every parameter and status field matches.
  explicit Snapshot(HostedInstance& instance)
      : status(instance.status()), state(instance.saveState())
  {
    for (int p = 0; p < kNumParams; ++p)
      parameters.push_back(instance.parameter(static_cast<v3_param_id>(p)));
  }
};

void ExpectSame(const Snapshot& after, const Snapshot& before)
{
  EXPECT_EQ(after.parameters, before.parameters);
  EXPECT_EQ(after.status, before.status);
  EXPECT_EQ(after.state, before.state);
}

// The stream takes ownership of the moved bytes; when failReadsAt is given, the stream still holds
// every byte and the failure comes from that setting alone.
vst3::tresult SetState(HostedInstance& instance, std::vector<std::uint8_t> bytes,
                       std::optional<std::size_t> failReadsAt = std::nullopt)
{
  MemoryStream stream(std::move(bytes));
  if (failReadsAt)
    stream.failReadsAt(*failReadsAt);
  const auto& component = instance.component();
  return component->set_state(component.get(), stream.Interface());
}

std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
  // size must not exceed bytes.size(); nothing here checks it.
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// A state of the kind builds without the document saved: the values, then the bypass word.
std::vector<std::uint8_t> ParameterList(const std::vector<double>& values,
                                        std::optional<std::int32_t> bypassWord = 0)
{
  // Values are copied as raw native doubles, with no count in front: three values give 24 bytes,
  // and the bypass word brings that to 28.
  std::vector<std::uint8_t> bytes(values.size() * sizeof(double));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  // Passing std::nullopt leaves the word out, which is the "no bypass word" case.
  if (bypassWord)
  {
    bytes.resize(bytes.size() + sizeof(std::int32_t));
    std::memcpy(bytes.data() + bytes.size() - sizeof(std::int32_t), &*bypassWord,
                sizeof(std::int32_t));
  }
  return bytes;
}

// A value for each parameter that its range holds, the Group ID 6.
std::vector<double> ValidValues()
{
  std::vector<double> values(kNumParams, 0.0);
  values[kBypass] = 1.0;
  values[kGroupPreset] = 2.0;
  values[kReserved5] = 12.0;
  values[kGroupID] = 6.0;
  values[kTrackType] = 3.0;
  values[kLearnThreshold] = -30.0;
  values[kSourceOffset0 + 2] = -1.5;
  return values;
}

} // namespace

TEST(Vst3State, StreamsCutShortFailingOrDamagedAreRefusedAndChangeNothing)
{
  std::vector<AudioTrack> tracks;
  // Only the tracks named "voice" are kept, from three seconds of demo tracks at 48 kHz.
  for (AudioTrack& track : SynthesizeDemoTracks(48000.0, 3.0))
    if (track.name == "voice")
      tracks.push_back(std::move(track));
  SessionSettings settings;
  settings.groupID = 3;
  HostSession session(Module(), tracks, settings);
  session.play();
  // The wait comes before the snapshot, so the Group ID of 3 that is checked below is the one the
  // session applied.
  session.waitUntilApplied();
  HostedInstance& instance = session.instance(0);
  ASSERT_TRUE(instance.setParameter(kLearnThreshold, -40.0));
  const Snapshot before(instance);
  ASSERT_TRUE(before.status.at("ready").get<bool>());
  ASSERT_EQ(before.parameters[kGroupID], 3.0);
  ASSERT_EQ(before.parameters[kBypass], 0.0);

  const std::vector<std::uint8_t>& saved = before.state;
  const std::size_t size = saved.size();
  std::int32_t textLength = 0;
  // The saved layout as this test reads it: a 32-bit text length, that many text bytes from offset
  // 4, and the bypass word in the last four bytes.
  std::memcpy(&textLength, saved.data(), sizeof(textLength));
  const auto text = std::vector<std::uint8_t>(saved.begin() + 4, saved.begin() + 4 + textLength);
  std::vector<std::uint8_t> damagedText = saved;
  // With a text length of 100, the byte at offset 54 is set to 1, in the middle of the text.
  damagedText[4 + static_cast<std::size_t>(textLength) / 2] = '\x01';
  std::vector<std::uint8_t> foreignBypassWord = saved;
  foreignBypassWord[size - 4] = 2;

  struct Case
  {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> failReadsAt;
  };
  // With failReadsAt equal to size, every byte can be read and only a further read fails; size - 2
  // cuts the bypass word in half.
  const Case cases[] = {
      {"a read fails after half the bytes", saved, size / 2},
      {"a read fails before the last 6 bytes", saved, size - 6},
      {"a read fails after 12 bytes", saved, 12},
      {"a read fails once every byte was read", saved, size},
      {"the first half as the whole stream", Prefix(saved, size / 2), std::nullopt},
      {"the first 12 bytes as the whole stream", Prefix(saved, 12), std::nullopt},
      {"the bypass word cut", Prefix(saved, size - 2), std::nullopt},
      {"a bypass word other than 0 or 1", foreignBypassWord, std::nullopt},
      {"a byte of the text damaged", damagedText, std::nullopt},
      {"the text without its length", text, std::nullopt},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A fresh snapshot per case compares against the state just before that call, not against the
    // first one.
    const Snapshot unchanged(instance);
    EXPECT_EQ(SetState(instance, c.bytes, c.failReadsAt), vst3::kResultFalse);
    ExpectSame(Snapshot(instance), unchanged);
  }
  // The whole stream still loads.
  EXPECT_EQ(SetState(instance, saved), vst3::kResultOk);
  // Only the parameters are compared after the reload; status and saved bytes are not checked
  // here.
  EXPECT_EQ(Snapshot(instance).parameters, before.parameters);
}

TEST(Vst3State, ParameterListsLoadUnlessAValueIsNoneItsParameterCanHold)
{
  auto instance = Module().createInstance();
  // Group ID 2 differs from the 6 that ValidValues gives, so a load that took the value shows up
  // in the checks.
  ASSERT_TRUE(instance->setParameter(kGroupID, 2.0));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Only one value differs from a valid list, so a refusal can only come from that value.
  const auto with = [](int param, double value) {
    std::vector<double> values = ValidValues();
    values[static_cast<std::size_t>(param)] = value;
    return ParameterList(values);
  };
  // This list holds kNumParams + 1 values.
  std::vector<double> tooMany = ValidValues();
  tooMany.push_back(0.0);
  struct Case
  {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case refused[] = {
      {"a NaN", with(kGroupID, nan)},
      {"an infinite value", with(kSourceOffset0 + 5, infinity)},
      {"a negative infinite value", with(kLearnThreshold, -infinity)},
      {"a huge value", with(kOutputGain, 1e300)},
      {"a value above its range", with(kGroupID, 9.0)},
      {"a value below its range", with(kLearnThreshold, -70.5)},
      {"more values than parameters", ParameterList(tooMany)},
      {"no bypass word", ParameterList(ValidValues(), std::nullopt)},
  };
  for (const Case& c : refused)
  {
    SCOPED_TRACE(c.what);
    const Snapshot unchanged(*instance);
    EXPECT_EQ(SetState(*instance, c.bytes), vst3::kResultFalse);
    ExpectSame(Snapshot(*instance), unchanged);
  }

  // What such a list restores; the instance learns again from defaults for the rest.
  const std::vector<double> all = ValidValues();
  const std::vector<double> firstSeven(all.begin(), all.begin() + 7);
  const Case loaded[] = {
      {"a value for every parameter", ParameterList(all, 1)},
      {"values for the first seven parameters", ParameterList(firstSeven, 1)},
  };
  for (const Case& c : loaded)
  {
    SCOPED_TRACE(c.what);
    // Group ID is set back to 2 before each load, so reading 6 afterwards shows that this load set
    // it.
    ASSERT_TRUE(instance->setParameter(kGroupID, 2.0));
    EXPECT_EQ(SetState(*instance, c.bytes), vst3::kResultOk);
    EXPECT_EQ(instance->parameter(kGroupID), 6.0);
    EXPECT_EQ(instance->parameter(kBypass), 1.0);
    // Both lists hold -30 for the learn threshold, yet -50 is expected and ready is false in both
    // cases.
    EXPECT_EQ(instance->parameter(kLearnThreshold), -50.0);
    EXPECT_FALSE(instance->status().at("ready").get<bool>());
  }
}
