/*
 * Tests DescribeEffect against a recording collection and recording host services that write every
 * call into one log, checking the calls in order, every field of both components, and how failure
 * codes are reported and combined. Further tests cover how a plug-in name splits at newlines, the
 * stem format for each channel count, aux output stems in the setup record, and parsing of channel
 * I/O strings. The fixture installs its host services in SetUp and removes them in TearDown. Tests
 * that need their own log build a local collection and services instead.
 */
#include "aax/effect_description.h"
#include "platform/aax/recording.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Serves as both factory pointers; the tests here only check that the pointers are registered.
aax::AAX_IACFUnknown* CreateNothing()
{
  return nullptr;
}

EffectDescription Description(std::string_view name = kPluginName,
                              std::uint32_t version = 0x00010000,
                              std::string_view channelIO = kChannelIO)
{
  return EffectDescription{.pluginName = name,
                           .channelIO = channelIO,
                           .packageVersion = version,
                           .createParameters = &CreateNothing,
                           .createGUI = &CreateNothing};
}

// A host's collection and services, recording every call in one log.
class Registration : public ::testing::Test
{
protected:
  // With host services set, each failure adds a report line to the same log; TearDown clears them
  // so later tests start without any.
  void SetUp() override { aax::AAX_CHostServices::Set(&services); }
  void TearDown() override { aax::AAX_CHostServices::Set(nullptr); }

  aax::AAX_Result Describe(const EffectDescription& description)
  {
    return DescribeEffect(&collection, description);
  }

  aax::RecordingCallLog log;
  aax::RecordingCollection collection{log};
  aax::RecordingHostServices services{log};
};

// The log line a reported failure leaves; the failure tests count it.
const std::string kReport = "HandleAssertFailure IPlugAAX_Describe err == AAX_SUCCESS 1";

} // namespace

TEST_F(Registration, CallsInOrderForEachIdentity)
{
  for (const BuildIdentity* identity : {&kAAXMacIdentity, &kAAXWindowsIdentity})
  {
    // The log is shared by both identities, so it is cleared before each run.
    log.lines.clear();
    ASSERT_EQ(Describe(Description(kPluginName, identity->aaxPackageVersion)), aax::AAX_SUCCESS);
    // The Mac identity registers package version 0x00010000, the Windows one 0x00010002.
    const std::string version = identity == &kAAXMacIdentity ? "0x00010000" : "0x00010002";
    // The descriptor comes first, then the names, category, both components and both procs, then
    // the effect; manufacturer and package version always come last.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "NewDescriptor",
                             "AddName BrimelStavemark",
                             "AddPackageName BrimelStavemark",
                             "AddCategory 0",
                             "AddComponent 0x49454631",
                             "AddComponent 0x49454632",
                             "AddProcPtr 0",
                             "AddProcPtr 1",
                             "AddEffect com.Brimel.aax.BrimelStavemark",
                             "SetManufacturerName Brimel",
                             "SetPackageVersion " + version,
                         }));
  }
}

TEST_F(Registration, ComponentsCarryEverySetupField)
{
  ASSERT_EQ(Describe(Description()), aax::AAX_SUCCESS);
  const auto& components = collection.descriptor()->components;
  ASSERT_EQ(components.size(), 2u);
  struct Expected
  {
    aax::AAX_EStemFormat stem;
    aax::AAX_CTypeID nativeID;
    aax::AAX_CTypeID audioSuiteID;
  };
  // Component 0 is mono and component 1 stereo, each with its own native and AudioSuite IDs.
  const Expected expected[] = {{0x00000001, 0x49454631, 0x49454131},
                               {0x00010002, 0x49454632, 0x49454132}};
  for (std::size_t i = 0; i < 2; ++i)
  {
    SCOPED_TRACE(i);
    const aax::AAX_SComponent& c = components[i];
    EXPECT_EQ(c.inputStemFormat, expected[i].stem);
    EXPECT_EQ(c.outputStemFormat, expected[i].stem);
    EXPECT_EQ(c.pluginID, expected[i].nativeID);
    EXPECT_EQ(c.audiosuiteID, expected[i].audioSuiteID);
    EXPECT_EQ(c.manufacturerID, 0x42726D6Cu);
    EXPECT_EQ(c.productID, 0x7751776Bu);
    EXPECT_FALSE(c.needsGlobalMIDI);
    EXPECT_EQ(c.globalMIDINodeName, "GlobalMIDI");
    EXPECT_EQ(c.globalMIDIEventMask, 0xFFFFu);
    EXPECT_FALSE(c.needsInputMIDI);
    EXPECT_EQ(c.inputMIDINodeName, "BrimelStavemark Midi");
    EXPECT_EQ(c.inputMIDIChannelMask, 0x0001u);
    EXPECT_EQ(c.numAdditionalInputMIDINodes, 0);
    EXPECT_FALSE(c.needsOutputMIDI);
    EXPECT_EQ(c.outputMIDINodeName, "BrimelStavemark Midi");
    EXPECT_EQ(c.outputMIDIChannelMask, 0xFFFFu);
    EXPECT_TRUE(c.needsTransport);
    EXPECT_EQ(c.transportNodeName, "Transport");
    EXPECT_TRUE(c.meterIDs.empty());
    EXPECT_TRUE(c.auxOutputStemNames.empty());
    // The same value StemFormatForChannels gives for unsupported channel counts.
    EXPECT_EQ(c.hybridInputStemFormat, 0xFF9C0000u);
    EXPECT_EQ(c.hybridOutputStemFormat, 0xFF9C0000u);
    EXPECT_FALSE(c.useHostGeneratedGUI);
    EXPECT_TRUE(c.canBypass);
    EXPECT_FALSE(c.wantsSideChain);
    EXPECT_TRUE(c.multiMonoSupport);
    EXPECT_EQ(c.latency, 0);
  }
  const auto& procs = collection.descriptor()->procs;
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].second, aax::kAAXProcPtrID_Create_EffectParameters);
  EXPECT_EQ(procs[1].second, aax::kAAXProcPtrID_Create_EffectGUI);
}

TEST_F(Registration, NoDescriptorStopsAtOnce)
{
  // Without a descriptor, DescribeEffect returns AAX_ERROR_NULL_OBJECT after the first call.
  collection.givesDescriptor = false;
  EXPECT_EQ(Describe(Description()), aax::AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(log.lines, std::vector<std::string>{"NewDescriptor"});
}

TEST_F(Registration, FailuresAreReportedAndCombined)
{
  struct Case
  {
    const char* name;
    std::vector<std::pair<std::string, std::vector<aax::AAX_Result>>> results;
    aax::AAX_Result expected;
    int reports;
    bool effectAdded;
  };
  // A failing first component is reported at three points and the effect is not added; a
  // package-name failure is neither reported nor returned; an AddEffect failure is reported once
  // and returned. Failures from separate calls combine with OR: 0x10 | 0x01 = 0x11.
  const Case cases[] = {
      {"first component", {{"AddComponent", {-20001, 0}}}, -20001, 3, false},
      {"package name alone", {{"AddPackageName", {-20001}}}, 0, 0, true},
      {"add effect", {{"AddEffect", {-20007}}}, -20007, 1, true},
      {"two codes OR-ed", {{"AddName", {0x10}}, {"AddProcPtr", {0, 0x01}}}, 0x11, 3, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    aax::RecordingCallLog caseLog;
    aax::RecordingCollection caseCollection{caseLog};
    aax::RecordingHostServices caseServices{caseLog};
    aax::AAX_CHostServices::Set(&caseServices);
    for (const auto& [call, results] : c.results)
      caseLog.SetResults(call, results);
    EXPECT_EQ(DescribeEffect(&caseCollection, Description()), c.expected);
    EXPECT_EQ(std::ranges::count(caseLog.lines, kReport), c.reports);
    EXPECT_EQ(std::ranges::count(caseLog.lines, "AddEffect com.Brimel.aax.BrimelStavemark"),
              c.effectAdded ? 1 : 0);
    // Manufacturer and package version are set even after a failure, as the last two calls.
    ASSERT_GE(caseLog.lines.size(), 2u);
    EXPECT_EQ(caseLog.lines[caseLog.lines.size() - 2], "SetManufacturerName Brimel");
    EXPECT_EQ(caseLog.lines.back(), "SetPackageVersion 0x00010000");
  }
}

TEST_F(Registration, FirstComponentFailureReportsForEachLaterStep)
{
  // Only the first AddComponent fails, yet a report follows the second component and another
  // follows the pair of procs, and AddEffect never appears.
  log.SetResults("AddComponent", {-20001, 0});
  Describe(Description());
  const std::vector<std::string> expectedTail = {"AddComponent 0x49454631",
                                                 kReport,
                                                 "AddComponent 0x49454632",
                                                 kReport,
                                                 "AddProcPtr 0",
                                                 "AddProcPtr 1",
                                                 kReport,
                                                 "SetManufacturerName Brimel",
                                                 "SetPackageVersion 0x00010000"};
  ASSERT_GE(log.lines.size(), expectedTail.size());
  EXPECT_EQ(std::vector<std::string>(log.lines.end() - expectedTail.size(), log.lines.end()),
            expectedTail);
}

TEST_F(Registration, WithoutHostServicesFailuresAreSilent)
{
  // Without host services the failure code is still returned, but no report line is logged.
  aax::AAX_CHostServices::Set(nullptr);
  log.SetResults("AddComponent", {-20001});
  EXPECT_EQ(Describe(Description()), -20001);
  EXPECT_EQ(std::ranges::count(log.lines, kReport), 0);
}

TEST_F(Registration, NameSplits)
{
  struct Case
  {
    const char* name;
    std::vector<std::string> names;
  };
  // The name splits at each newline and stops at the first empty piece: "\nA" gives no names, and
  // "A\n\nB" gives only "A".
  const Case cases[] = {
      {"A\nB", {"A", "B"}},
      {"\nA", {}},
      {"A\n\nB", {"A"}},
      {"A\n", {"A"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    aax::RecordingCallLog caseLog;
    aax::RecordingCollection caseCollection{caseLog};
    DescribeEffect(&caseCollection, Description(c.name));
    std::vector<std::string> expected;
    for (const std::string& name : c.names)
    {
      expected.push_back("AddName " + name);
      expected.push_back("AddPackageName " + name);
    }
    std::vector<std::string> nameCalls;
    for (const std::string& line : caseLog.lines)
      if (line.starts_with("AddName") || line.starts_with("AddPackageName"))
        nameCalls.push_back(line);
    EXPECT_EQ(nameCalls, expected);
  }
}

TEST(StemFormat, ByChannelCount)
{
  // Supported counts have their own format; 0, 11, 13, 17 and the wildcard all give 0xFF9C0000.
  const std::pair<int, aax::AAX_EStemFormat> cases[] = {{1, 0x00000001},
                                                        {2, 0x00010002},
                                                        {3, 0x00020003},
                                                        {4, 0x000E0004},
                                                        {5, 0x00050005},
                                                        {6, 0x00060006},
                                                        {7, 0x000B0007},
                                                        {8, 0x000C0008},
                                                        {9, 0x00120009},
                                                        {10, 0x000D000A},
                                                        {12, 0x001A000C},
                                                        {16, 0x00130010},
                                                        {0, 0xFF9C0000},
                                                        {11, 0xFF9C0000},
                                                        {13, 0xFF9C0000},
                                                        {17, 0xFF9C0000},
                                                        {iplug::kWildcardChannels, 0xFF9C0000}};
  for (const auto& [channels, stem] : cases)
    EXPECT_EQ(StemFormatForChannels(channels), stem) << channels;
}

TEST(FillSetup, FurtherOutputBusesBecomeAuxStems)
{
  std::vector<iplug::IOConfig> configs;
  iplug::IOConfigLimits limits;
  // One configuration with input bus 2 and output buses 2, 1 and 2; the first output bus is the
  // main stem, and the other two become aux stems "Output 2" and "Output 3".
  ASSERT_EQ(iplug::ParseChannelIOStr("2-2.1.2", configs, limits), 1);
  aax::AAX_SIPlugSetupInfo setup;
  AuxStemNames names{};
  FillAAXSetupInfo(configs[0], 1, 2, setup, names);
  EXPECT_EQ(setup.mInputStemFormat, aax::kStemFormatStereo);
  EXPECT_EQ(setup.mOutputStemFormat, aax::kStemFormatStereo);
  ASSERT_EQ(setup.mNumAuxOutputStems, 2);
  EXPECT_STREQ(setup.mAuxOutputStemNames[0], "Output 2");
  EXPECT_EQ(setup.mAuxOutputStemFormats[0], aax::kStemFormatMono);
  EXPECT_STREQ(setup.mAuxOutputStemNames[1], "Output 3");
  EXPECT_EQ(setup.mAuxOutputStemFormats[1], aax::kStemFormatStereo);

  // The record holds 32 aux stems: of 34 output buses, buses 2 to 33.
  const iplug::IOConfig many{.inputBuses = {1}, .outputBuses = std::vector<int>(34, 1)};
  aax::AAX_SIPlugSetupInfo full;
  AuxStemNames fullNames{};
  FillAAXSetupInfo(many, 1, 2, full, fullNames);
  // Of 33 further buses only 32 fit, so the last name kept is "Output 33".
  ASSERT_EQ(full.mNumAuxOutputStems, 32);
  EXPECT_STREQ(full.mAuxOutputStemNames[31], "Output 33");
  EXPECT_EQ(full.mAuxOutputStemFormats[31], aax::kStemFormatMono);
}

TEST(ChannelIO, ParsesConfigurationsBusesAndWildcards)
{
  std::vector<iplug::IOConfig> configs;
  iplug::IOConfigLimits limits;
  // Two configurations; the limits are the largest input channel count (2) and bus count (1).
  ASSERT_EQ(iplug::ParseChannelIOStr("1-1 2-2", configs, limits), 2);
  EXPECT_EQ(configs[0].inputBuses, std::vector<int>{1});
  EXPECT_EQ(configs[1].outputBuses, std::vector<int>{2});
  EXPECT_EQ(limits.maxInputChannels, 2);
  EXPECT_EQ(limits.maxInputBuses, 1);

  // Only "2.1-*" makes a configuration and configs is refilled with it alone; its two input buses
  // total 3 channels, and "*" becomes the wildcard output.
  ASSERT_EQ(iplug::ParseChannelIOStr("2.1-* 1-x 3", configs, limits), 1);
  EXPECT_EQ(configs[0].inputBuses, (std::vector<int>{2, 1}));
  EXPECT_EQ(configs[0].outputBuses, std::vector<int>{iplug::kWildcardChannels});
  EXPECT_EQ(limits.maxInputChannels, 3);
  EXPECT_EQ(limits.maxInputBuses, 2);
}
