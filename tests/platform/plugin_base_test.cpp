/*
 * Tests a three-parameter Plugin that logs parameter changes and outgoing page scripts. A binary
 * restore rounds and clamps values, stops at the end of the chunk, and still reports a preset
 * recall for every parameter. Bypass copies input to output. Values queued for the editor go out
 * as one script on the idle timer. The VST3 factory turns a throwing constructor into a failure
 * code and a null instance.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plugin_base.h"
#include "platform/vst3/factory.h"

namespace
{

// A three-parameter plug-in that records the parameter changes it hears and the scripts it
// sends to the page.
class ProbePlugin final : public iplug::Plugin
{
public:
  ProbePlugin() : iplug::Plugin(MakeConfig(), iplug::InstanceInfo{})
  {
    // The step of 0.5 makes a stored 3.3 come back as 3.5.
    GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.5);
    GetParam(1)->InitInt("Count", 2, 1, 8);
    GetParam(2)->InitBool("Switch", false);
  }

  // The changes are logged in call order, so the restore test can expect exactly one kPresetRecall
  // per index, from 0 up.
  void OnParamChange(int paramIdx, iplug::EParamSource source, int) override
  {
    changes.emplace_back(paramIdx, source);
  }

  void EvaluateJavaScript(std::string_view script) override { scripts.emplace_back(script); }

  std::vector<std::pair<int, iplug::EParamSource>> changes;
  std::vector<std::string> scripts;

private:
  static iplug::Config MakeConfig()
  {
    iplug::Config config;
    config.nParams = 3;
    return config;
  }
};

} // namespace

TEST(PluginBase, BinaryRestoreRoundsClampsStopsAtTheEndAndRecallsEveryParameter)
{
  ProbePlugin plugin;
  iplug::IByteChunk chunk;
  // These 4 bytes come before the values, so the restore starts at offset 4.
  chunk.Put(std::int32_t{0});  // something before the values
  chunk.Put(3.3);              // rounds to 3.5
  chunk.Put(std::numeric_limits<double>::quiet_NaN());  // keeps 2
  const int start = 4;
  // Two doubles are read, 4 + 8 + 8 = 20. The third read finds no bytes, and the restore returns
  // the offset it reached.
  EXPECT_EQ(plugin.UnserializeParams(chunk, start), start + 16);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 3.5);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 2.0);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 0.0);  // the chunk ran out
  ASSERT_EQ(plugin.changes.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(plugin.changes[i], std::make_pair(i, iplug::kPresetRecall));

  iplug::IByteChunk saved;
  plugin.SerializeParams(saved);
  // Three parameters at 8 bytes each make 24.
  EXPECT_EQ(saved.Size(), 24);
  ProbePlugin restored;
  EXPECT_EQ(restored.UnserializeParams(saved, 0), 24);
  EXPECT_EQ(restored.GetParam(0)->Value(), 3.5);
}

TEST(PluginBase, BypassCopiesInputWithoutCallingBlockProcessing)
{
  ProbePlugin plugin;
  plugin.SetBypassed(true);
  std::vector<double> in(8, 0.25), out(8, 9.0);
  double* inputs[] = {in.data()};
  double* outputs[] = {out.data()};
  plugin.ProcessBuffers(inputs, outputs, 8, 1, true);
  EXPECT_EQ(out, in);
  EXPECT_FALSE(plugin.GetTransportIsRunning());
}

TEST(PluginBase, ValuesQueuedForTheEditorAreSentByTheIdleTimer)
{
  ProbePlugin plugin;
  plugin.GetParam(1)->Set(8.0);
  // Queuing the same index twice still yields one script, and the second idle tick sends nothing.
  plugin.QueueParameterValueForEditor(1);
  plugin.QueueParameterValueForEditor(1);
  EXPECT_TRUE(plugin.scripts.empty());
  plugin.OnIdleTimer();
  plugin.OnIdleTimer();
  ASSERT_EQ(plugin.scripts.size(), 1u);
  // 8 on the range 1..8 normalises to 1.0.
  EXPECT_EQ(plugin.scripts[0], "SPVFD(1, 1.000000)");
  plugin.SendParameterValueFromDelegate(0, -5.0, false);
  // -5 on -10..10 normalises to 0.25. It is sent at once, with no idle tick.
  EXPECT_EQ(plugin.scripts[1], "SPVFD(0, 0.250000)");
}

namespace
{

int gCreations = 0;

// The first call throws bad_alloc and every later call throws runtime_error, so the two create
// calls below reach both failure paths.
v3_funknown** FailingCreation(void*)
{
  if (++gCreations == 1)
    throw std::bad_alloc();
  throw std::runtime_error("construction failed");
}

} // namespace

TEST(Vst3Factory, FailedCreationGivesNoInstanceAndAFailureResult)
{
  vst3::FactoryDefinition definition;
  const vst3::ClassId id = vst3::MakeClassId(1, 2, 3, 4);
  std::copy(std::begin(id.bytes), std::end(id.bytes), definition.classInfo.class_id);
  definition.createInstance = &FailingCreation;
  v3_plugin_factory** factory = vst3::AcquirePluginFactory(definition);
  // A second acquire returns the same factory. The unref that follows leaves 1, so the two
  // acquires held two references.
  EXPECT_EQ(vst3::AcquirePluginFactory(definition), factory);
  EXPECT_EQ(v3_cpp_obj_unref(factory), 1u);

  // The instance is preset to non-null, so the test can see the factory clear it on failure.
  void* instance = reinterpret_cast<void*>(1);
  const auto create = v3_cpp_obj(factory)->create_instance;
  // bad_alloc maps to kOutOfMemory, and any other exception maps to kInternalError.
  EXPECT_EQ(create(factory, definition.classInfo.class_id, v3_component_iid, &instance),
            vst3::kOutOfMemory);
  EXPECT_EQ(instance, nullptr);
  instance = reinterpret_cast<void*>(1);
  EXPECT_EQ(create(factory, definition.classInfo.class_id, v3_component_iid, &instance),
            vst3::kInternalError);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(v3_cpp_obj_unref(factory), 0u);
}
