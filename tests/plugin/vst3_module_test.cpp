/*
 * Tests the built VST 3 bundle only as a host can reach it: the exported entry points, the plug-in
 * factory and its class descriptions, the module information file, and instances driven through
 * their component, processor, controller and view interfaces. One PluginModule, loaded once by
 * Module(), supplies the factory and creates every instance. HostedInstance wraps setup,
 * processing, state and a status document whose "playback", "ready" and "captureFailure" members
 * the tests read. Block helpers build the process data, including its parameter-change queues.
 * Each test checks result codes, bus layouts, parameter text, silence flags, or which calls are
 * allowed in which order.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/capture_progress.h"
#include "analysis/capture_ring.h"
#include "host/hosting/host_context.h"
#include "host/hosting/hosted_instance.h"
#include "host/hosting/memory_stream.h"
#include "host/hosting/parameter_changes.h"
#include "host/hosting/plugin_module.h"
#include "host/hosting/shared_library.h"
#include "platform/vst3/string128.h"
#include "plugin/stavemark_types.h"
#include "tests/analysis/synthetic_tracks.h"
#include "tests/plugin/vst3_test_block.h"

// The built bundle as a VST 3 host sees it: the module's exports, its factory, and instances
// through their interfaces only.

namespace
{

// The bundle is loaded on first use and shared by every test in this file. As a function-local
// static it stays loaded until the program's static objects are destroyed.
PluginModule& Module()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

// Converts a fixed-size UTF-16 field of a VST 3 struct to UTF-8, reading no more than capacity
// units. The default of 128 suits titles, units and parameter strings; the third class-info
// struct's name and version fields are passed 64.
std::string Text(const std::int16_t* text, std::size_t capacity = 128)
{
  return vst3::Utf16ToUtf8(text, capacity);
}

// Seconds the instance counts as played, from its status document. Tests compare it with frames
// divided by the rate, e.g. 3600 frames at 48000 Hz is 0.075 s.
double Playback(HostedInstance& instance)
{
  return instance.status().at("playback").get<double>();
}

} // namespace

// The module's life in the host goes through the entry points of its platform only.
#ifdef _WIN32
constexpr const char* kOwnEntryPoints[] = {"GetPluginFactory", "InitDll", "ExitDll"};
constexpr const char* kOtherEntryPoints[] = {"ModuleEntry", "ModuleExit"};
#else
constexpr const char* kOwnEntryPoints[] = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
constexpr const char* kOtherEntryPoints[] = {"InitDll", "ExitDll"};
#endif

// Looks symbols up in the raw shared library instead of going through PluginModule. Each of this
// platform's entry points must resolve, and each of the other platform's must be absent.
TEST(Vst3Module, ExportsThePlatformsEntryPoints)
{
  const SharedLibrary library(ModuleBinaryPath(STAVEMARK_VST3_MODULE));
  for (const char* name : kOwnEntryPoints)
    EXPECT_NE(library.symbol(name), nullptr) << name;
  for (const char* name : kOtherEntryPoints)
    EXPECT_EQ(library.symbol(name), nullptr) << name;
}

// Checks all three forms of class description for the single class: the basic info, the extended
// info the module holds, and the UTF-16 info from the third factory interface. All three must
// carry the same id.
TEST(Vst3Module, FactoryDescribesTheOneClass)
{
  const auto& factory = Module().factory();
  v3_factory_info factoryInfo{};
  ASSERT_EQ(factory->get_factory_info(factory.get(), &factoryInfo), vst3::kResultOk);
  EXPECT_STREQ(factoryInfo.vendor, "Brimel");
  // 16 is the factory's Unicode bit, the same bit ExpectedModuleInformation turns into the
  // "Unicode" member of the file's flags.
  EXPECT_EQ(factoryInfo.flags, 16);
  EXPECT_EQ(factory->num_classes(factory.get()), 1);

  // The four words of the class id, in the byte order of this platform's ids: COM's GUID
  // layout on Windows (a 32-bit and two 16-bit words little-endian, then eight bytes).
#ifdef _WIN32
  const std::uint8_t expectedId[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4E,
                                       0x42, 0x72, 0x6D, 0x6C, 0x77, 0x51, 0x77, 0x6B};
#else
  // Outside Windows the same id is laid out with its first 32-bit word and its two 16-bit words in
  // the opposite byte order. The last eight bytes are identical on both platforms.
  const std::uint8_t expectedId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4E, 0x4E,
                                       0x42, 0x72, 0x6D, 0x6C, 0x77, 0x51, 0x77, 0x6B};
#endif
  v3_class_info info{};
  ASSERT_EQ(factory->get_class_info(factory.get(), 0, &info), vst3::kResultOk);
  // class_id is a 16-byte array with no terminator, so the whole of it is compared with memcmp
  // rather than as a string.
  EXPECT_EQ(std::memcmp(info.class_id, expectedId, 16), 0);
  // 0x7FFFFFFF, the largest int32_t, is the cardinality VST 3 uses for a class that may have any
  // number of instances.
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "BrimelStavemark");

  // The extended description keeps an empty vendor; ExpectedModuleInformation reads that as the
  // factory's vendor.
  const v3_class_info_2& info2 = Module().classInfo();
  EXPECT_EQ(std::memcmp(info2.class_id, expectedId, 16), 0);
  EXPECT_EQ(info2.class_flags, 2u);
  EXPECT_STREQ(info2.sub_categories, "Fx|Equalizer");
  EXPECT_STREQ(info2.vendor, "");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdk_version, "VST 3.7.12");

  // Only a factory that also offers the third interface can give UTF-16 names, so its absence
  // fails the test here.
  const auto factory3 = factory.Query<v3_plugin_factory_3>(v3_plugin_factory_3_iid);
  ASSERT_TRUE(factory3);
  v3_class_info_3 info3{};
  ASSERT_EQ(factory3->get_class_info_utf16(factory3.get(), 0, &info3), vst3::kResultOk);
  // The UTF-16 name and version fields hold 64 units, so Text is given that capacity rather than
  // its default.
  EXPECT_EQ(Text(info3.name, 64), "BrimelStavemark");
  EXPECT_EQ(Text(info3.version, 64), "1.0.0");
  EXPECT_STREQ(info3.sub_categories, "Fx|Equalizer");

  // Index -1 and index 1 both lie outside the one class, and both must fail rather than describe
  // some other entry.
  for (std::int32_t index : {-1, 1})
    EXPECT_NE(factory->get_class_info(factory.get(), index, &info), vst3::kResultOk) << index;
  const std::uint8_t unknown[16] = {};
  // object starts as a non-null dummy so the following check can tell that the factory cleared it
  // on failure, rather than leaving it untouched.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_NE(factory->create_instance(factory.get(), unknown, v3_component_iid, &object),
            vst3::kResultOk);
  EXPECT_EQ(object, nullptr);
  // An interface the class does not have: no object is left behind.
  EXPECT_EQ(factory->create_instance(factory.get(), info.class_id, v3_plugin_factory_iid, &object),
            vst3::kNoInterface);
  // Asking the right class for an interface it lacks must also leave the out pointer null, so
  // nothing is leaked or half made.
  EXPECT_EQ(object, nullptr);
}

namespace
{

// The class id as text, its four words in hex as hosts print them, from the bytes in this
// platform's order.
std::string ClassIdText(const v3_tuid id)
{
#ifdef _WIN32
  // On Windows the id's bytes are in GUID layout, so the first three words are reversed to print
  // them most significant byte first: bytes 3 2 1 0, then 5 4, then 7 6, then 8 to 15 as they are.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
  // Elsewhere the bytes already sit in printing order, so the 16 bytes become 32 hex digits in
  // sequence.
  const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
  std::string text;
  for (int i : order)
  {
    char pair[3];
    // Each byte becomes two upper-case hex digits. pair has room for those two plus the terminator
    // snprintf writes, and the cast keeps every byte in the range 00 to FF.
    std::snprintf(pair, sizeof(pair), "%02X", static_cast<std::uint8_t>(id[i]));
    text += pair;
  }
  return text;
}

// Splits at every '|' and keeps empty pieces: "Fx|Equalizer" gives ["Fx", "Equalizer"], "a||b"
// gives ["a", "", "b"], and "" gives [""].
std::vector<std::string> SplitAtBars(const std::string& text)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each search resumes at start, the byte after the previous bar. The loop ends when no bar is
  // left, and the tail after the last bar is pushed below.
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start))
  {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The module information file as it must read for the module's factory and its one class.
nlohmann::json ExpectedModuleInformation(const std::string& bundleName,
                                         const v3_factory_info& factoryInfo,
                                         const v3_class_info_2& classInfo)
{
  // The factory's flag bits become named booleans: mask 1 is Classes Discardable, 8 is Component
  // Non Discardable and 16 is Unicode. With the flags of 16 checked above, only Unicode is true.
  nlohmann::json flags = nlohmann::json::object();
  flags["Classes Discardable"] = (factoryInfo.flags & 1) != 0;
  flags["Component Non Discardable"] = (factoryInfo.flags & 8) != 0;
  flags["Unicode"] = (factoryInfo.flags & 16) != 0;
  nlohmann::json factoryPart = nlohmann::json::object();
  factoryPart["Vendor"] = std::string(factoryInfo.vendor);
  factoryPart["URL"] = std::string(factoryInfo.url);
  factoryPart["E-Mail"] = std::string(factoryInfo.email);
  factoryPart["Flags"] = flags;

  nlohmann::json oneClass = nlohmann::json::object();
  oneClass["CID"] = ClassIdText(classInfo.class_id);
  oneClass["Category"] = std::string(classInfo.category);
  oneClass["Name"] = std::string(classInfo.name);
  // A class without a vendor of its own is the factory's.
  oneClass["Vendor"] = std::string(*classInfo.vendor ? classInfo.vendor : factoryInfo.vendor);
  oneClass["Version"] = std::string(classInfo.version);
  oneClass["SDKVersion"] = std::string(classInfo.sdk_version);
  // The bar-joined sub-category string becomes a JSON list, so "Fx|Equalizer" is expected as two
  // strings.
  oneClass["Sub Categories"] = SplitAtBars(classInfo.sub_categories);
  // Class flags and cardinality stay integers; ExpectSameDocument accepts them whether the file's
  // parser made them signed or unsigned.
  oneClass["Class Flags"] = classInfo.class_flags;
  oneClass["Cardinality"] = classInfo.cardinality;
  // The file is expected to list no snapshots, as an empty array rather than an absent member.
  oneClass["Snapshots"] = nlohmann::json::array();

  nlohmann::json document = nlohmann::json::object();
  // The top-level Name is the bundle's file name without its extension, which the caller passes
  // in; the top-level Version repeats the single class's version.
  document["Name"] = bundleName;
  document["Version"] = std::string(classInfo.version);
  document["Factory Info"] = factoryPart;
  document["Classes"] = nlohmann::json::array({oneClass});
  return document;
}

// The document member by member and element by element: the same members, lists of the same
// length, and values of the same type (an integer is one, signed or not) and value. Each
// difference is reported at its path.
void ExpectSameDocument(const nlohmann::json& actual, const nlohmann::json& expected,
                        const std::string& path)
{
  // nlohmann::json stores a parsed non-negative integer as unsigned but an int32_t field as
  // signed. Folding every integer kind to number_integer lets the file's 2 match either. A float
  // or a string in the same place still fails, and at the leaves the library compares signed and
  // unsigned numbers by value.
  const auto typeOf = [](const nlohmann::json& value)
  { return value.is_number_integer() ? nlohmann::json::value_t::number_integer : value.type(); };
  if (typeOf(actual) != typeOf(expected))
  {
    ADD_FAILURE() << path << " is " << actual.dump() << " where " << expected.dump() << " belongs";
    // Returning after a type mismatch gives one failure for that value, instead of further
    // failures from comparing its members or elements.
    return;
  }
  if (expected.is_object())
  {
    // Members are checked both ways: every expected member must be present and equal, then any
    // member the file has beyond them is reported on its own.
    for (const auto& member : expected.items())
    {
      if (actual.contains(member.key()))
        ExpectSameDocument(actual.at(member.key()), member.value(), path + "/" + member.key());
      else
        ADD_FAILURE() << path << " lacks \"" << member.key() << "\"";
    }
    for (const auto& member : actual.items())
      if (!expected.contains(member.key()))
        ADD_FAILURE() << path << " has \"" << member.key() << "\", which the factory does not say";
  }
  else if (expected.is_array())
  {
    // A list of another length is reported whole rather than element by element, since every
    // element after an absent or extra one would be shifted.
    if (actual.size() != expected.size())
    {
      ADD_FAILURE() << path << " is " << actual.dump() << " where " << expected.dump()
                    << " belongs";
      return;
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
      ExpectSameDocument(actual.at(i), expected.at(i), path + "/" + std::to_string(i));
  }
  else
    EXPECT_EQ(actual, expected) << path;
}

} // namespace

// Hosts that scan bundles read the module information file instead of loading the module: it
// must say what the factory says, each list as a list and each flag as true or false.
TEST(Vst3Module, TheModuleInformationFileSaysWhatTheFactoryDoes)
{
  // For a bundle path such as a ".vst3" directory, stem() below drops the extension to give the
  // name the file must carry.
  const std::filesystem::path bundle = STAVEMARK_VST3_MODULE;
  std::ifstream file(bundle / "Contents" / "Resources" / "moduleinfo.json");
  ASSERT_TRUE(file) << "no module information in the bundle";
  // parse throws on text that isn't JSON, which ends the test with the exception as its failure.
  const auto info = nlohmann::json::parse(file);

  const auto& factory = Module().factory();
  v3_factory_info factoryInfo{};
  ASSERT_EQ(factory->get_factory_info(factory.get(), &factoryInfo), vst3::kResultOk);
  // ExpectedModuleInformation builds a single class, so a factory with more classes would be
  // compared against the wrong document.
  ASSERT_EQ(factory->num_classes(factory.get()), 1) << "the file lists one class";
  ExpectSameDocument(
      info, ExpectedModuleInformation(bundle.stem().string(), factoryInfo, Module().classInfo()),
      "moduleinfo.json");
}

TEST(Vst3Module, ASingleComponentEffectWithOneStereoOrMonoBusEachWay)
{
  auto instance = Module().createInstance();
  const auto& component = instance->component();
  // The controller is the component itself: it names no class of its own.
  std::uint8_t controllerClass[16] = {};
  // The call must not succeed, because a single-component effect has no separate controller class.
  // The zero-filled array is only the buffer it would have written into.
  EXPECT_NE(component->get_controller_class_id(component.get(), controllerClass), vst3::kResultOk);
  // The controller, MIDI mapping and info listener interfaces are all reached by querying the
  // component itself.
  EXPECT_TRUE(component.Query<v3_edit_controller>(v3_edit_controller_iid));
  EXPECT_TRUE(component.Query<v3_midi_mapping>(v3_midi_mapping_iid));
  EXPECT_TRUE(component.Query<v3_info_listener>(v3_info_listener_iid));

  // In each direction there must be exactly one stereo main audio bus, active by default, and no
  // event bus; bus index 1 must be refused as out of range.
  for (const std::int32_t direction : {V3_INPUT, V3_OUTPUT})
  {
    EXPECT_EQ(component->get_bus_count(component.get(), V3_AUDIO, direction), 1);
    EXPECT_EQ(component->get_bus_count(component.get(), V3_EVENT, direction), 0);
    v3_bus_info bus{};
    ASSERT_EQ(component->get_bus_info(component.get(), V3_AUDIO, direction, 0, &bus),
              vst3::kResultOk);
    EXPECT_EQ(bus.channel_count, 2);
    EXPECT_EQ(bus.bus_type, V3_MAIN);
    EXPECT_EQ(bus.flags, static_cast<std::uint32_t>(V3_DEFAULT_ACTIVE));
    EXPECT_EQ(component->get_bus_info(component.get(), V3_AUDIO, direction, 1, &bus),
              vst3::kInvalidArgument);
  }

  const auto& processor = instance->processor();
  struct Arrangement
  {
    v3_speaker_arrangement input;
    v3_speaker_arrangement output;
    vst3::tresult result;
    std::int32_t channels;
  };
  // Three speakers (left, right, centre) form a layout the plug-in does not take.
  const v3_speaker_arrangement surround = V3_SPEAKER_L | V3_SPEAKER_R | V3_SPEAKER_C;
  // The rows run in turn on one instance, and the output layout is read back after each. A refused
  // row keeps the last accepted layout, so the mixed row, the three-speaker row and the empty row
  // all read back the stereo that the second row set.
  const Arrangement arrangements[] = {
      {vst3::kSpeakerMono, vst3::kSpeakerMono, vst3::kResultOk, 1},
      {vst3::kSpeakerStereo, vst3::kSpeakerStereo, vst3::kResultOk, 2},
      {vst3::kSpeakerMono, vst3::kSpeakerStereo, vst3::kResultFalse, 2},
      {surround, surround, vst3::kResultFalse, 2},
      {0, 0, vst3::kResultFalse, 2},
  };
  for (Arrangement a : arrangements)
  {
    EXPECT_EQ(processor->set_bus_arrangements(processor.get(), &a.input, 1, &a.output, 1),
              a.result)
        << a.input << " " << a.output;
    v3_speaker_arrangement current = 0;
    ASSERT_EQ(processor->get_bus_arrangement(processor.get(), V3_OUTPUT, 0, &current),
              vst3::kResultOk);
    EXPECT_EQ(current, a.channels == 1 ? vst3::kSpeakerMono : vst3::kSpeakerStereo);
  }
  // The list claims two input buses while the component has one, so the call is refused.
  v3_speaker_arrangement stereo = vst3::kSpeakerStereo;
  EXPECT_EQ(processor->set_bus_arrangements(processor.get(), &stereo, 2, &stereo, 1),
            vst3::kResultFalse);
  // Both sample sizes are supported and no latency is reported, so hosts need no delay
  // compensation.
  EXPECT_EQ(processor->can_process_sample_size(processor.get(), V3_SAMPLE_32), vst3::kResultTrue);
  EXPECT_EQ(processor->can_process_sample_size(processor.get(), V3_SAMPLE_64), vst3::kResultTrue);
  EXPECT_EQ(processor->get_latency_samples(processor.get()), 0u);
}

TEST(Vst3Module, ControllerListsTheNineteenVisibleParameters)
{
  auto instance = Module().createInstance();
  const auto& controller = instance->controller();
  ASSERT_EQ(controller->get_parameter_count(controller.get()), 19);
  // The list has no ids 3, 4, 5, 7 or 8. From index 3 on, an index no longer equals its id: index
  // 3 is id 6, and index 18 is id 23.
  const v3_param_id expectedIds[19] = {0, 1, 2, 6, 9, 10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 20, 21, 22, 23};
  for (std::int32_t index = 0; index < 19; ++index)
  {
    v3_param_info info{};
    ASSERT_EQ(controller->get_parameter_info(controller.get(), index, &info), vst3::kResultOk);
    EXPECT_EQ(info.param_id, expectedIds[index]) << index;
  }

  struct Expected
  {
    std::int32_t index;
    const char* title;
    const char* units;
    std::int32_t stepCount;
    double defaultNormalized;
    std::int32_t flags;
  };
  // Rows are looked up by index, not id. A step count of n means n + 1 values: Bypass has two, and
  // Track Type with 12 steps has 13 entries. Rows without the automate flag, such as Learn
  // Threshold and the offsets, are not offered to host automation.
  const Expected rows[] = {
      {0, "Output Gain", "dB", 0, 0.5, V3_PARAM_CAN_AUTOMATE},
      {1, "Bypass", "", 1, 0.0, V3_PARAM_CAN_AUTOMATE | V3_PARAM_IS_BYPASS},
      {2, "Group Preset", "", 8, 0.0, V3_PARAM_IS_LIST},
      {3, "Group ID", "", 7, 0.0, V3_PARAM_CAN_AUTOMATE},
      {4, "Track Type", "", 12, 0.0, V3_PARAM_IS_LIST},
      {5, "Learn Threshold", "dB", 0, 1.0 / 3.0, 0},
      {18, "Cymbals Offset", "dB", 0, 0.5, 0},
  };
  for (const Expected& row : rows)
  {
    v3_param_info info{};
    ASSERT_EQ(controller->get_parameter_info(controller.get(), row.index, &info), vst3::kResultOk);
    EXPECT_EQ(Text(info.title), row.title);
    EXPECT_EQ(Text(info.units), row.units) << row.title;
    EXPECT_EQ(info.step_count, row.stepCount) << row.title;
    // A near comparison, since a default such as 1/3 has no exact binary form.
    EXPECT_NEAR(info.default_normalised_value, row.defaultNormalized, 1e-12) << row.title;
    EXPECT_EQ(info.flags, row.flags) << row.title;
  }
  v3_param_info info{};
  // Index 19 is one past the last listed parameter and -1 lies before the first; both return false
  // rather than an error code.
  EXPECT_EQ(controller->get_parameter_info(controller.get(), 19, &info), vst3::kResultFalse);
  EXPECT_EQ(controller->get_parameter_info(controller.get(), -1, &info), vst3::kResultFalse);
}

TEST(Vst3Module, ParameterValuesConvertToTextAndBack)
{
  auto instance = Module().createInstance();
  const auto& controller = instance->controller();
  struct Row
  {
    v3_param_id id;
    double plain;
    const char* shown;
  };
  // Each row goes plain to normalized to text and back. The text must read as listed, and it must
  // parse back to within 1e-12 of the same normalized value: Bypass 1 shows "on", and Group Preset
  // 8 shows its entry's name.
  const Row rows[] = {
      {kOutputGain, -6.0, "-6.0"},     {kOutputGain, 0.0, "0.0"},
      {kBypass, 1.0, "on"},            {kGroupPreset, 8.0, "Low-End Focus"},
      {kGroupID, 3.0, "3"},            {kTrackType, 4.0, "Lead Vocal"},
      {kLearnThreshold, -50.0, "-50.0"}, {kSourceOffset11, 12.0, "12.0"},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.shown);
    const double normalized = instance->normalizedParameter(row.id, row.plain);
    v3_str_128 text{};
    ASSERT_EQ(controller->get_parameter_string_for_value(controller.get(), row.id, normalized, text),
              vst3::kResultOk);
    EXPECT_EQ(Text(text), row.shown);
    // -1.0 lies outside the normalized range, so a call that reported success without writing a
    // value would fail the comparison below.
    double back = -1.0;
    ASSERT_EQ(controller->get_parameter_value_for_string(controller.get(), row.id, text, &back),
              vst3::kResultOk);
    EXPECT_NEAR(back, normalized, 1e-12);
  }

  // What a user types: a number with or without its unit; other text is refused.
  struct Typed
  {
    v3_param_id id;
    const char* text;
    vst3::tresult result;
    double plain;
  };
  // A unit and surrounding spaces are accepted, one sign is allowed, and a value past the range is
  // clamped ("99" gives 60). Doubled signs, a wrong unit, a word or "nan" are refused. For Track
  // Type, both an entry's name and its index select it.
  const Typed typed[] = {
      {kOutputGain, "-4.5 dB", vst3::kResultOk, -4.5},  {kOutputGain, " +3 ", vst3::kResultOk, 3.0},
      {kOutputGain, "99", vst3::kResultOk, 60.0},       {kOutputGain, "loud", vst3::kResultFalse, 0},
      {kOutputGain, "3 Hz", vst3::kResultFalse, 0},     {kOutputGain, "nan", vst3::kResultFalse, 0},
      {kOutputGain, "-3", vst3::kResultOk, -3.0},       {kOutputGain, "+-3", vst3::kResultFalse, 0},
      {kOutputGain, "-+3", vst3::kResultFalse, 0},      {kOutputGain, "++3", vst3::kResultFalse, 0},
      {kTrackType, "Kick", vst3::kResultOk, 1.0},       {kTrackType, "7", vst3::kResultOk, 7.0},
      {kTrackType, "Tuba", vst3::kResultFalse, 0},
  };
  for (const Typed& t : typed)
  {
    SCOPED_TRACE(t.text);
    v3_str_128 text{};
    vst3::CopyToUtf16(t.text, text);
    double normalized = -1.0;
    ASSERT_EQ(controller->get_parameter_value_for_string(controller.get(), t.id, text, &normalized),
              t.result);
    if (t.result == vst3::kResultOk)
    {
      // The plain value is recovered through the controller's own conversion, with a looser
      // tolerance since it passes through the normalized value.
      EXPECT_NEAR(controller->normalised_parameter_to_plain(controller.get(), t.id, normalized),
                  t.plain, 1e-9);
    }
  }
  v3_str_128 text{};
  // 99 names no parameter, so the call fails with an argument error rather than plain false.
  EXPECT_EQ(controller->get_parameter_string_for_value(controller.get(), 99, 0.5, text),
            vst3::kInvalidArgument);
}

TEST(Vst3Module, InstanceProcessesAudioKeepsStateAndHearsItsTrackName)
{
  auto instance = Module().createInstance();
  // Three channels are refused; the instance then accepts the stereo setup on the next line.
  ASSERT_FALSE(instance->setupProcessing(48000.0, 128, 3));
  ASSERT_TRUE(instance->setupProcessing(48000.0, 128, 2));
  instance->setTrackName("Kick In");

  Block<double> block(128);
  const std::vector<double> input = block.left;
  // The Group ID change is queued for the first block only; Clear after it leaves the other seven
  // blocks without changes. The value read later must have come from that one point at offset 0.
  block.changes.Add({kGroupID, 0, instance->normalizedParameter(kGroupID, 3.0)});
  for (int i = 0; i < 8; ++i)
  {
    ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
    block.changes.Clear();
    // Processing writes the buffers in place, so the left channel is restored and the right
    // refilled before each next block; only the left channel is compared afterwards.
    block.left = input;
    block.right.assign(block.right.size(), -0.5);
  }
  EXPECT_EQ(block.left, input); // unity gain while learning
  EXPECT_EQ(instance->parameter(kGroupID), 3.0);
  EXPECT_EQ(instance->status().at("trackName"), "Kick In");

  EXPECT_TRUE(instance->setParameter(kTrackType, 3));
  const auto& controller = instance->controller();
  // An unknown id is refused with an argument error and changes no parameter.
  EXPECT_EQ(controller->set_parameter_normalised(controller.get(), 99, 0.5), vst3::kInvalidArgument);

  const std::vector<std::uint8_t> state = instance->saveState();
  // A state must be more than 4 bytes; StateDocument reads the document inside it, whose version
  // is checked before the same bytes are restored.
  EXPECT_GT(state.size(), 4u);
  EXPECT_EQ(StateDocument(state).at("version"), "1.0.0");
  EXPECT_TRUE(instance->restoreState(state));
}

TEST(Vst3Module, ThirtyTwoBitAudioSoundsAsSixtyFourBitAudioDoes)
{
  auto wide = Module().createInstance();
  auto narrow = Module().createInstance();
  for (auto* instance : {wide.get(), narrow.get()})
    ASSERT_TRUE(instance->setupProcessing(44100.0, 4096, 2));
  // Longer than the plug-in's own 32-bit buffers: the block is played in pieces.
  constexpr int kFrames = 3000;
  Block<double> a(kFrames, 0.25);
  Block<float> b(kFrames, 0.25f);
  for (int i = 0; i < kFrames; ++i)
  {
    // Both instances get the same signal, rounded to float first. The double path therefore starts
    // from values a float holds exactly, so any difference comes from processing.
    a.left[static_cast<std::size_t>(i)] = b.left[static_cast<std::size_t>(i)] =
        static_cast<float>(std::sin(0.01 * i));
  }
  ASSERT_EQ(wide->process(a.data), vst3::kResultOk);
  ASSERT_EQ(narrow->process(b.data), vst3::kResultOk);
  for (std::size_t i = 0; i < kFrames; ++i)
  {
    // Each float output must lie within four float ULPs of the double output, cast down; the first
    // frame that does not is reported and stops the test.
    ASSERT_FLOAT_EQ(b.left[i], static_cast<float>(a.left[i])) << i;
    ASSERT_FLOAT_EQ(b.right[i], static_cast<float>(a.right[i])) << i;
  }
  // All 3000 frames count as played, even though the 32-bit path handles them in pieces.
  EXPECT_DOUBLE_EQ(Playback(*narrow), kFrames / 44100.0);
}

// Bypass switched on for the first part of a block: the frames before the change are passed
// through untouched and not counted as played; the ones after it are.
TEST(Vst3Module, ParameterChangesTakeEffectAtTheirSampleOffsets)
{
  struct Case
  {
    const char* what;
    std::vector<AutomationPoint> points;
    int countedFrames;
  };
  const double on = 1.0;
  const double off = 0.0;
  // countedFrames is the frames not bypassed. On at 0 and off at 1200 leaves 4800 - 1200 = 3600.
  // On at 1000 leaves the first 1000. Offset 9999 lies past the 4800-frame block, so all 4800
  // play. In the last case bypass covers 0 to 2400, and the Group ID change at 600 does not touch
  // the count, leaving 2400.
  const Case cases[] = {
      {"bypassed from frame 0 to 1200", {{kBypass, 0, on}, {kBypass, 1200, off}}, 3600},
      {"bypassed from frame 1000 on", {{kBypass, 1000, on}}, 1000},
      {"a change past the block's end takes effect after it", {{kBypass, 9999, on}}, 4800},
      {"two parameters in one block",
       {{kBypass, 0, on}, {kBypass, 2400, off}, {kGroupID, 600, 0.5}},
       2400},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto instance = Module().createInstance();
    ASSERT_TRUE(instance->setupProcessing(48000.0, 4800, 2));
    Block<double> block(4800);
    for (const AutomationPoint& point : c.points)
      block.changes.Add(point);
    ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
    // Each case uses a fresh instance, so counts never carry over from an earlier case.
    EXPECT_DOUBLE_EQ(Playback(*instance), c.countedFrames / 48000.0);
  }
}

// The editor is a web page in a Windows (or, in the AAX build, Cocoa) window: a Linux host that
// asks for an X11 window hears no, and shows its own controls.
TEST(Vst3Module, TheEditorViewSaysNoToAnX11Window)
{
  auto instance = Module().createInstance();
  const auto& controller = instance->controller();
  const auto view =
      vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
  ASSERT_TRUE(view);
  // The view refuses an X11 parent, which tells a Linux host to show its generic controls instead.
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_X11),
            vst3::kResultFalse);
  // A Windows host's window gets the web view only where the WebView2 glue is built, which the
  // Windows build tested here is not.
#ifdef _WIN32
  const vst3::tresult hwnd = vst3::kResultFalse;
#else
  // Outside Windows the view answers yes to the HWND type; only the Windows build is checked to
  // refuse attaching to one.
  const vst3::tresult hwnd = vst3::kResultTrue;
#endif
  EXPECT_EQ(view->is_platform_type_supported(view.get(), V3_VIEW_PLATFORM_TYPE_HWND), hwnd);
  int window = 0;
  // Attaching to an X11 window fails without using the pointer passed in.
  EXPECT_EQ(view->attached(view.get(), &window, V3_VIEW_PLATFORM_TYPE_X11), vst3::kResultFalse);
#ifdef _WIN32
  EXPECT_EQ(view->attached(view.get(), &window, V3_VIEW_PLATFORM_TYPE_HWND), vst3::kResultFalse);
#endif
  // removed() on a view that was never attached reports false.
  EXPECT_EQ(view->removed(view.get()), vst3::kResultFalse);
  v3_view_rect size{};
  ASSERT_EQ(view->get_size(view.get(), &size), vst3::kResultOk);
  // The view reports a fixed 800 by 600 size and refuses resizing.
  EXPECT_EQ(size.right - size.left, 800);
  EXPECT_EQ(size.bottom - size.top, 600);
  EXPECT_EQ(view->can_resize(view.get()), vst3::kResultFalse);
}

// The host's name, from the context it initializes the instance with, tells Logic apart, which
// is given the longest tail.
TEST(Vst3Module, TheHostNamesItselfThroughItsContext)
{
  // The first host name gets a tail of 0xFFFFFF samples, about 349.5 s at 48 kHz; any other name
  // gets no tail.
  for (const auto& [name, tail] : {std::pair<const char*, std::uint32_t>{"Logic Pro", 0xFFFFFF},
                                   {"stavemark-host", 0}})
  {
    HostContext host(name);
    // The host's name reaches the instance only through the context given at creation, so each
    // name needs a fresh instance.
    auto instance = Module().createInstance(host.Interface());
    ASSERT_TRUE(instance->setupProcessing(48000.0, 512, 2));
    const auto& processor = instance->processor();
    EXPECT_EQ(processor->get_tail_samples(processor.get()), tail) << name;
  }
}

// The transport comes with each block's process context; a block without one keeps the
// transport as the last context left it.
TEST(Vst3Module, TheTransportFollowsTheProcessContext)
{
  auto instance = Module().createInstance();
  ASSERT_TRUE(instance->setupProcessing(48000.0, 480, 2));
  Block<double> block(480);
  struct Step
  {
    const char* what;
    bool withContext;
    bool playing;
    int playedFrames;
  };
  // block.context's state changes every step but reaches the instance only when ctx points at it.
  // In step 2 it says stopped and in step 4 playing, yet the transport keeps the last context's
  // state. So step 2 still plays (480 + 480 = 960 frames), and step 4 stays stopped at 960.
  const Step steps[] = {
      {"playing", true, true, 480},
      {"no context after playing", false, false, 960},
      {"stopped", true, false, 960},
      {"no context after stopping", false, true, 960},
  };
  for (const Step& step : steps)
  {
    block.context.state = step.playing ? V3_PROCESS_CTX_PLAYING : 0;
    block.data.ctx = step.withContext ? &block.context : nullptr;
    ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
    EXPECT_DOUBLE_EQ(Playback(*instance), step.playedFrames / 48000.0) << step.what;
  }
}

// A host fills only the process-context fields the plug-in asks for, and asks through
// whichever of the instance's interfaces it holds.
TEST(Vst3Module, EveryInterfaceNamesTheProcessContextFieldsTheInstanceReads)
{
  auto instance = Module().createInstance();
  const auto& component = instance->component();
  // Every interface the component hands out, FUnknown included, must answer a query for the
  // requirements interface, and each must report the same single need: transport state.
  const v3_tuid* faces[] = {&v3_funknown_iid,       &v3_component_iid,   &v3_audio_processor_iid,
                            &v3_edit_controller_iid, &v3_midi_mapping_iid, &v3_info_listener_iid};
  for (const v3_tuid* iid : faces)
  {
    const auto face = component.Query<v3_funknown>(*iid);
    ASSERT_TRUE(face);
    const auto requirements =
        face.Query<v3_process_context_requirements>(v3_process_context_requirements_iid);
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->get_process_context_requirements(requirements.get()),
              static_cast<std::uint32_t>(V3_PROCESS_CTX_NEED_TRANSPORT_STATE));
  }
}

// Each output channel that a block left all zeros is flagged silent, whatever the host left in
// the flags, and a channel with a single sample of sound is not.
template <typename Sample>
void CheckSilenceFlags()
{
  constexpr int kFrames = 67;  // not a whole number of the runs the scan reads at once
  struct Case
  {
    const char* what;
    void (*shape)(Block<Sample>&);
    // Bit 0 is the left channel and bit 1 the right, so 0b10 means only the right channel is
    // silent.
    std::uint64_t silent;
  };
  const Case cases[] = {
      {"sound on both channels", [](Block<Sample>&) {}, 0b00},
      {"silence on both channels",
       [](Block<Sample>& b) {
         std::fill(b.left.begin(), b.left.end(), Sample(0));
         std::fill(b.right.begin(), b.right.end(), Sample(0));
       },
       0b11},
      {"sound on the left only",
       [](Block<Sample>& b) { std::fill(b.right.begin(), b.right.end(), Sample(0)); }, 0b10},
      {"one sample of sound in the last frame on the right",
       [](Block<Sample>& b) {
         std::fill(b.left.begin(), b.left.end(), Sample(0));
         // Only the right channel's last frame keeps its sound, so the scan must read to the very
         // end of a block whose length is not a whole number of runs.
         std::fill(b.right.begin(), b.right.end() - 1, Sample(0));
       },
       0b01},
      {"one sample of sound amid the left",
       [](Block<Sample>& b) {
         std::fill(b.left.begin(), b.left.end(), Sample(0));
         // 1e-6 is tiny but not zero, in float as in double, so the left channel counts as sound
         // and only the right is flagged.
         b.left[kFrames / 2] = Sample(1e-6);
         std::fill(b.right.begin(), b.right.end(), Sample(0));
       },
       0b10},
  };
  for (const Case& c : cases)
  {
    // Each case runs with the host's flags all clear and all set. The plug-in must overwrite the
    // bitset rather than keep or add to it, clearing even bits above the two channels, as the
    // expected values have only two bits.
    for (const std::uint64_t leftByHost : {std::uint64_t{0}, ~std::uint64_t{0}})
    {
      SCOPED_TRACE(std::string(c.what) + (leftByHost ? ", flags set by the host" : ""));
      auto instance = Module().createInstance();
      ASSERT_TRUE(instance->setupProcessing(48000.0, kFrames, 2));
      Block<Sample> block(kFrames);
      c.shape(block);
      block.bus.channel_silence_bitset = leftByHost;
      ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
      EXPECT_EQ(block.bus.channel_silence_bitset, c.silent);
      for (const auto* channel : {&block.left, &block.right})
      {
        const bool zeros = std::all_of(channel->begin(), channel->end(),
                                       [](Sample s) { return s == Sample(0); });
        // The comparison yields 0 for the left channel and 1 for the right, selecting that
        // channel's bit. The flag must agree with the samples actually written.
        EXPECT_EQ(zeros, (c.silent >> (channel == &block.right)) & 1);
      }
    }
  }
}

TEST(Vst3Module, OutputChannelsLeftSilentAreFlaggedSilent)
{
  CheckSilenceFlags<float>();
  CheckSilenceFlags<double>();
}

// A mono input to a stereo output: the right channel the plug-in silences is flagged too.
TEST(Vst3Module, AnOutputChannelWithoutInputIsFlaggedSilent)
{
  auto instance = Module().createInstance();
  ASSERT_TRUE(instance->setupProcessing(48000.0, 64, 2));
  Block<float> block(64);
  // A copy of the block's bus with its channel count cut to one stands in as the input, while the
  // output stays stereo.
  v3_audio_bus_buffers monoInput = block.bus;
  monoInput.num_channels = 1;
  block.data.inputs = &monoInput;
  ASSERT_EQ(instance->process(block.data), vst3::kResultOk);
  // The right output has no input to come from, so the plug-in writes it silent and flags it:
  // 0b10.
  EXPECT_EQ(block.bus.channel_silence_bitset, 0b10u);
}

TEST(Vst3Module, BadInputAndCallsOutOfOrderGetResultCodes)
{
  HostContext& host = Module().context();
  void* made = nullptr;
  const auto& factory = Module().factory();
  // The component is made straight from the factory, without HostedInstance, so nothing has been
  // initialized, set up or activated yet.
  ASSERT_EQ(factory->create_instance(factory.get(), Module().classInfo().class_id,
                                     v3_component_iid, &made),
            vst3::kResultOk);
  // Adopt takes over the reference create_instance returned, without adding one of its own.
  const auto component = vst3::Ptr<v3_component>::Adopt(static_cast<v3_component**>(made));
  const auto processor = component.Query<v3_audio_processor>(v3_audio_processor_iid);
  const auto controller = component.Query<v3_edit_controller>(v3_edit_controller_iid);
  MemoryStream empty;
  v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 48000.0};
  Block<float> block(64);

  // Before initialize: nothing that needs the host's context runs.
  EXPECT_EQ(component->set_active(component.get(), true), vst3::kNotInitialized);
  // Before initialize, setup, state reading and processing all report kNotInitialized, and
  // terminating an instance that was never initialized reports false.
  EXPECT_EQ(processor->setup_processing(processor.get(), &setup), vst3::kNotInitialized);
  EXPECT_EQ(component->get_state(component.get(), empty.Interface()), vst3::kNotInitialized);
  EXPECT_EQ(processor->process(processor.get(), &block.data), vst3::kNotInitialized);
  EXPECT_EQ(v3_cpp_obj_terminate(component.get()), vst3::kResultFalse);

  ASSERT_EQ(v3_cpp_obj_initialize(component.get(), host.Interface()), vst3::kResultOk);
  // The controller is the same object as the component, so initializing it a second time through
  // the controller interface is refused.
  EXPECT_EQ(v3_cpp_obj_initialize(controller.get(), host.Interface()), vst3::kResultFalse);
  // Not active yet: no audio.
  EXPECT_EQ(processor->process(processor.get(), &block.data), vst3::kNotInitialized);
  // Activating needs a successful setup_processing first, even after initialize.
  EXPECT_EQ(component->set_active(component.get(), true), vst3::kNotInitialized);

  struct SetupCase
  {
    const char* what;
    v3_process_setup setup;
  };
  const SetupCase badSetups[] = {
      {"no sample rate", {V3_REALTIME, V3_SAMPLE_32, 512, 0.0}},
      {"a rate that is no number", {V3_REALTIME, V3_SAMPLE_32, 512, std::nan("")}},
      {"no block", {V3_REALTIME, V3_SAMPLE_32, 0, 48000.0}},
      {"an unknown sample size", {V3_REALTIME, 7, 512, 48000.0}},
      {"an unknown mode", {9, V3_SAMPLE_32, 512, 48000.0}},
  };
  // c is a copy, so its setup can be passed by non-const pointer; each bad field must be refused
  // as an argument error.
  for (SetupCase c : badSetups)
    EXPECT_EQ(processor->setup_processing(processor.get(), &c.setup), vst3::kInvalidArgument)
        << c.what;
  EXPECT_EQ(processor->setup_processing(processor.get(), nullptr), vst3::kInvalidArgument);
  // Only a valid setup followed by activation makes processing possible; it must succeed in this
  // order.
  ASSERT_EQ(processor->setup_processing(processor.get(), &setup), vst3::kResultOk);
  ASSERT_EQ(component->set_active(component.get(), true), vst3::kResultOk);
  // While active the format stays as it is.
  EXPECT_EQ(processor->setup_processing(processor.get(), &setup), vst3::kResultFalse);
  // Changing the bus layout is also refused while active.
  v3_speaker_arrangement mono = vst3::kSpeakerMono;
  EXPECT_EQ(processor->set_bus_arrangements(processor.get(), &mono, 1, &mono, 1),
            vst3::kResultFalse);

  // Blocks a host may send, and blocks the interface does not allow.
  struct BlockCase
  {
    const char* what;
    void (*change)(v3_process_data&, v3_audio_bus_buffers&);
    vst3::tresult result;
  };
  // Blocks without buses, frames, context or parameter changes are legal and succeed. A negative
  // frame count, an absent output bus, a null channel table with frames to play, or an unknown
  // sample size are argument errors.
  const BlockCase blocks[] = {
      {"no buses and no frames (parameters only)",
       [](v3_process_data& d, v3_audio_bus_buffers&) {
         d.num_input_buses = d.num_output_buses = 0;
         d.nframes = 0;
       },
       vst3::kResultOk},
      {"no buses", [](v3_process_data& d, v3_audio_bus_buffers&) { d.num_input_buses = d.num_output_buses = 0; },
       vst3::kResultOk},
      {"zero frames", [](v3_process_data& d, v3_audio_bus_buffers&) { d.nframes = 0; }, vst3::kResultOk},
      {"no context", [](v3_process_data& d, v3_audio_bus_buffers&) { d.ctx = nullptr; }, vst3::kResultOk},
      {"no parameter changes", [](v3_process_data& d, v3_audio_bus_buffers&) { d.input_params = nullptr; },
       vst3::kResultOk},
      {"a negative frame count", [](v3_process_data& d, v3_audio_bus_buffers&) { d.nframes = -1; },
       vst3::kInvalidArgument},
      {"an output bus without its buffers",
       [](v3_process_data& d, v3_audio_bus_buffers&) { d.outputs = nullptr; },
       vst3::kInvalidArgument},
      {"an output channel without a buffer",
       [](v3_process_data&, v3_audio_bus_buffers& bus) { bus.channel_buffers_32 = nullptr; },
       vst3::kInvalidArgument},
      {"an unknown sample size", [](v3_process_data& d, v3_audio_bus_buffers&) { d.symbolic_sample_size = 5; },
       vst3::kInvalidArgument},
  };
  for (const BlockCase& c : blocks)
  {
    // Each case gets a fresh block, so one case's edits never reach the next.
    Block<float> b(64);
    c.change(b.data, b.bus);
    EXPECT_EQ(processor->process(processor.get(), &b.data), c.result) << c.what;
  }
  EXPECT_EQ(processor->process(processor.get(), nullptr), vst3::kInvalidArgument);

  // Null pointers where the interface asks for an object.
  EXPECT_EQ(component->get_state(component.get(), nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(component->set_state(component.get(), nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(component->get_bus_info(component.get(), V3_AUDIO, V3_INPUT, 0, nullptr),
            vst3::kInvalidArgument);
  EXPECT_EQ(controller->get_parameter_info(controller.get(), 0, nullptr), vst3::kInvalidArgument);
  const auto listener = component.Query<v3_info_listener>(v3_info_listener_iid);
  EXPECT_EQ(listener->set_channel_context_infos(listener.get(), nullptr), vst3::kInvalidArgument);
  // Only the "editor" view exists: a null name or any other name gives no view.
  EXPECT_EQ(controller->create_view(controller.get(), nullptr), nullptr);
  EXPECT_EQ(controller->create_view(controller.get(), "parameters"), nullptr);
  // A null out pointer to query_interface is refused rather than written through.
  EXPECT_EQ(v3_cpp_obj_query_interface(component.get(), v3_component_iid,
                                       static_cast<v3_component***>(nullptr)),
            vst3::kInvalidArgument);

  // States that are not this plug-in's: an empty, short or foreign stream leaves the instance
  // as it is.
  ASSERT_TRUE(controller->set_parameter_normalised(controller.get(), kGroupID, 1.0) == vst3::kResultOk);
  // Group ID was set to the top of its range first, so any state applied even in part would show
  // as a changed value. An empty stream must change nothing.
  EXPECT_EQ(component->set_state(component.get(), empty.Interface()), vst3::kResultFalse);
  EXPECT_EQ(controller->get_parameter_normalised(controller.get(), kGroupID), 1.0);
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{0x10}, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, '{'},
        std::vector<std::uint8_t>(64, 0xA5)})
  {
    // Each byte sequence, one byte long, five bytes long or 64 bytes long, is refused without
    // touching the parameters.
    MemoryStream foreign(bytes);
    EXPECT_EQ(component->set_state(component.get(), foreign.Interface()), vst3::kResultFalse);
    EXPECT_EQ(controller->get_parameter_normalised(controller.get(), kGroupID), 1.0);
  }

  // After deactivation, processing is refused again. Terminate now succeeds, and after it
  // activation needs a new initialize.
  EXPECT_EQ(component->set_active(component.get(), false), vst3::kResultOk);
  EXPECT_EQ(processor->process(processor.get(), &block.data), vst3::kNotInitialized);
  EXPECT_EQ(v3_cpp_obj_terminate(component.get()), vst3::kResultOk);
  EXPECT_EQ(component->set_active(component.get(), true), vst3::kNotInitialized);
}

TEST(Vst3Module, AnOfflineExportProcessesAsPlayingDoes)
{
  auto instance = Module().createInstance();
  const auto& processor = instance->processor();
  const auto& component = instance->component();
  // The offline mode is given both in the setup and in the block's data.
  v3_process_setup setup{V3_OFFLINE, V3_SAMPLE_32, 256, 48000.0};
  ASSERT_EQ(processor->setup_processing(processor.get(), &setup), vst3::kResultOk);
  ASSERT_EQ(component->set_active(component.get(), true), vst3::kResultOk);
  Block<float> block(256);
  block.data.process_mode = V3_OFFLINE;
  ASSERT_EQ(processor->process(processor.get(), &block.data), vst3::kResultOk);
  // The block's 256 frames count as played, as they would in real time.
  EXPECT_DOUBLE_EQ(Playback(*instance), 256 / 48000.0);
  component->set_active(component.get(), false);
}

// Blocks whose buffers a host may legally leave out: a block of no frames flushes parameter
// changes, often with no buffers at all; a deactivated input bus comes without sample
// buffers and is silence. Either way the block's changes take effect, and every output
// channel is written, also those the plug-in has no input for.
TEST(Vst3Module, BuffersAHostMayLeaveEmpty)
{
  constexpr int kFrames = 64;
  struct Buses
  {
    // Input holds 0.5 and output is pre-filled with 0.7, so any output channel the plug-in failed
    // to write would still read 0.7.
    std::vector<float> in[2] = {std::vector<float>(kFrames, 0.5f),
                                std::vector<float>(kFrames, 0.5f)};
    std::vector<float> out[2] = {std::vector<float>(kFrames, 0.7f),
                                 std::vector<float>(kFrames, 0.7f)};
    // The pointer tables point into this object's own vectors, so a Buses is used only where it
    // was built and never copied.
    float* inPointers[2] = {in[0].data(), in[1].data()};
    float* outPointers[2] = {out[0].data(), out[1].data()};
    // A channel table whose two sample pointers are both null, as a host gives for a deactivated
    // bus.
    float* nullPointers[2] = {};
    v3_audio_bus_buffers input{};
    v3_audio_bus_buffers output{};
    ParameterChanges changes;
    v3_process_data data{};
    Buses()
    {
      input.num_channels = output.num_channels = 2;
      input.channel_buffers_32 = inPointers;
      output.channel_buffers_32 = outPointers;
      data.symbolic_sample_size = V3_SAMPLE_32;
      data.nframes = kFrames;
      data.num_input_buses = data.num_output_buses = 1;
      data.inputs = &input;
      data.outputs = &output;
      data.input_params = changes.Interface();
    }
  };
  struct Case
  {
    const char* what;
    void (*change)(Buses&);
    // What each output channel holds afterwards; empty: no frames to look at.
    std::vector<float> expected;
  };
  // Flushes have no frames, so their expected list is empty and only the parameter is checked. A
  // silent or absent input yields zeros on both outputs. A mono input reaches the left output at
  // 0.5, and the right gets zeros.
  const Case cases[] = {
      {"a flush without buffer tables",
       [](Buses& b) {
         b.data.nframes = 0;
         b.input.channel_buffers_32 = b.output.channel_buffers_32 = nullptr;
       },
       {}},
      {"a flush with null sample buffers",
       [](Buses& b) {
         b.data.nframes = 0;
         b.input.channel_buffers_32 = b.output.channel_buffers_32 = b.nullPointers;
       },
       {}},
      {"a flush without buses but a bus count of one",
       [](Buses& b) {
         b.data.nframes = 0;
         b.data.inputs = b.data.outputs = nullptr;
       },
       {}},
      {"a deactivated input bus with null sample buffers",
       [](Buses& b) { b.input.channel_buffers_32 = b.nullPointers; }, {0.0f, 0.0f}},
      {"a deactivated input bus without a buffer table",
       [](Buses& b) { b.input.channel_buffers_32 = nullptr; }, {0.0f, 0.0f}},
      {"no input bus", [](Buses& b) { b.data.inputs = nullptr; }, {0.0f, 0.0f}},
      {"a mono input to a stereo output", [](Buses& b) { b.input.num_channels = 1; },
       {0.5f, 0.0f}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    auto instance = Module().createInstance();
    ASSERT_TRUE(instance->setupProcessing(48000.0, kFrames, 2));
    // A block of sound first, so that nothing of it may linger where silence belongs.
    Buses sound;
    // A block of sound first, so that any leftover output would show where silence is expected.
    ASSERT_EQ(instance->process(sound.data), vst3::kResultOk);
    Buses buses;
    // Each case carries a Group ID change at offset 0, which must take effect even when the block
    // has no buffers to play.
    buses.changes.Add({kGroupID, 0, instance->normalizedParameter(kGroupID, 4.0)});
    c.change(buses);
    ASSERT_EQ(instance->process(buses.data), vst3::kResultOk);
    EXPECT_EQ(instance->parameter(kGroupID), 4.0);
    for (std::size_t channel = 0; channel < c.expected.size(); ++channel)
      EXPECT_EQ(buses.out[channel], std::vector<float>(kFrames, c.expected[channel]))
          << "channel " << channel;
  }
}

// An export: the host renders several tracks at once, as fast as it can, with blocks far larger
// than a real-time host's, and says so in its process setup or in each block's data (Ardour
// does only the latter). Every instance learns, though its blocks arrive many times faster
// than its capture drains. The same feed in real time overflows the capture, whose worker the
// audio thread must never wait for: each block fills the whole capture ring, so the next one
// fits only where the worker drained every frame of it while one block was handed over, which
// no worker does at every one of a track's blocks.
TEST(Vst3Module, AnExportFasterThanTheCaptureDrainsLearnsEveryInstance)
{
  constexpr int kInstances = 4;
  // Each block holds as many frames as the capture ring takes in one block.
  constexpr int kBlockFrames = CaptureRing::kMaxBlockFrames;
  constexpr double kRate = 48000.0;
  // Thirty seconds of synthetic voice at 48 kHz: 1,440,000 samples per track.
  const std::vector<double> track = synthetic::Voice(30.0, static_cast<int>(kRate));
  const struct
  {
    const char* what;
    std::int32_t setupMode;
    std::int32_t blockMode;
    // Both offline cases must learn with no failure; real time must report a queue overflow.
    std::uint32_t failure;
  } cases[] = {
      {"offline setup", V3_OFFLINE, V3_REALTIME, kFailureNone},
      {"offline blocks", V3_REALTIME, V3_OFFLINE, kFailureNone},
      {"real time", V3_REALTIME, V3_REALTIME, kFailureQueueOverflow},
  };
  for (const auto& c : cases)
  {
    std::vector<std::unique_ptr<HostedInstance>> instances;
    for (int i = 0; i < kInstances; ++i)
    {
      instances.push_back(Module().createInstance());
      const auto& processor = instances.back()->processor();
      const auto& component = instances.back()->component();
      v3_process_setup setup{c.setupMode, V3_SAMPLE_64, kBlockFrames, kRate};
      ASSERT_EQ(processor->setup_processing(processor.get(), &setup), vst3::kResultOk);
      ASSERT_EQ(component->set_active(component.get(), true), vst3::kResultOk);
    }
    // One render thread per track, as a host spreads its tracks over its process threads;
    // then stopped blocks until the instance has learned or failed.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> renderers;
    for (const auto& instance : instances)
      renderers.emplace_back(
          [&c, &track, &instance]
          {
            Block<double> block(kBlockFrames);
            block.data.process_mode = c.blockMode;
            // Only whole blocks are played; any remainder shorter than a block is dropped.
            for (std::size_t at = 0; at + kBlockFrames <= track.size(); at += kBlockFrames)
            {
              std::copy_n(track.begin() + static_cast<std::ptrdiff_t>(at), kBlockFrames,
                          block.left.begin());
              std::copy_n(block.left.begin(), kBlockFrames, block.right.begin());
              instance->process(block.data);
            }
          });
    for (std::thread& renderer : renderers)
      renderer.join();
    const double renderSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Prints the render time for comparison. The seconds printed count whole blocks only, through
    // the integer division by kBlockFrames.
    std::printf("%s: %d tracks of %.1f s rendered in %.3f s\n", c.what, kInstances,
                static_cast<double>(track.size() / kBlockFrames * kBlockFrames) / kRate,
                renderSeconds);

    for (const auto& instance : instances)
    {
      // A silent block with the transport stopped, in the case's block mode, sent until the
      // instance reports ready or a failure, or 60 s pass.
      Block<double> stopped(kBlockFrames, 0.0);
      stopped.context.state = 0;
      stopped.data.process_mode = c.blockMode;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      nlohmann::json status = instance->status();
      while (!status.at("ready").get<bool>() && status.at("captureFailure").get<int>() == 0 &&
             std::chrono::steady_clock::now() < deadline)
      {
        instance->process(stopped.data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        status = instance->status();
      }
      EXPECT_EQ(status.at("captureFailure").get<std::uint32_t>(), c.failure) << c.what;
      // An instance must be ready exactly when no failure is expected, so an overflowed capture
      // never reports ready.
      EXPECT_EQ(status.at("ready").get<bool>(), c.failure == kFailureNone) << c.what;
    }
  }
}
