#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_side_fakes.h"
#include "platform/vst3/api.h"
#include "plugin/stavemark_types.h"

namespace
{

// Loads the built module as a host does and releases it at the end.
class Vst3Module : public ::testing::Test
{
protected:
  void SetUp() override
  {
    handle = ::dlopen(STAVEMARK_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto init = reinterpret_cast<InitDllProc>(::dlsym(handle, "InitDll"));
    getFactory = reinterpret_cast<GetFactoryProc>(::dlsym(handle, "GetPluginFactory"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(getFactory, nullptr);
    ASSERT_NE(::dlsym(handle, "ExitDll"), nullptr);
    ASSERT_TRUE(init());
    factory = getFactory();
    ASSERT_NE(factory, nullptr);
  }

  void TearDown() override
  {
    if (factory)
      factory->release();
    if (handle)
    {
      auto exitDll = reinterpret_cast<ExitDllProc>(::dlsym(handle, "ExitDll"));
      EXPECT_TRUE(exitDll());
    }
  }

  vst3::IAudioProcessor* CreateInstance()
  {
    vst3::PClassInfo2 info;
    EXPECT_EQ(factory->getClassInfo2(0, &info), vst3::kResultOk);
    vst3::IAudioProcessor* processor = nullptr;
    EXPECT_EQ(factory->createInstance(info.cid, &processor), vst3::kResultOk);
    return processor;
  }

  template <typename Interface>
  Interface* Query(vst3::FUnknown* object, vst3::InterfaceID iid)
  {
    void* result = nullptr;
    EXPECT_EQ(object->queryInterface(iid, &result), vst3::kResultOk);
    return static_cast<Interface*>(result);
  }

  void* handle = nullptr;
  GetFactoryProc getFactory = nullptr;
  vst3::IPluginFactory* factory = nullptr;
};

} // namespace

TEST_F(Vst3Module, FactoryDescribesTheOneClass)
{
  EXPECT_EQ(getFactory(), factory);  // the same object, one more reference
  factory->release();

  vst3::PFactoryInfo factoryInfo;
  ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), vst3::kResultOk);
  EXPECT_STREQ(factoryInfo.vendor, "Brimel");
  EXPECT_EQ(factoryInfo.flags, 16);
  EXPECT_EQ(factory->countClasses(), 1);

  vst3::PClassInfo2 info;
  ASSERT_EQ(factory->getClassInfo2(0, &info), vst3::kResultOk);
  const std::uint8_t expectedId[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4E,
                                       0x42, 0x72, 0x6D, 0x6C, 0x77, 0x51, 0x77, 0x6B};
  EXPECT_EQ(std::memcmp(info.cid.bytes, expectedId, 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "BrimelStavemark");
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_STREQ(info.subCategories, "Fx|Equalizer");
  EXPECT_STREQ(info.vendor, "");
  EXPECT_STREQ(info.version, "1.0.0");
  EXPECT_STREQ(info.sdkVersion, "VST 3.7.12");
  EXPECT_NE(factory->getClassInfo2(1, &info), vst3::kResultOk);

  vst3::ClassID unknown = {};
  vst3::IAudioProcessor* processor = reinterpret_cast<vst3::IAudioProcessor*>(1);
  EXPECT_NE(factory->createInstance(unknown, &processor), vst3::kResultOk);
  EXPECT_EQ(processor, nullptr);
}

TEST_F(Vst3Module, ControllerListsTheNineteenVisibleParameters)
{
  vst3::IAudioProcessor* processor = CreateInstance();
  ASSERT_NE(processor, nullptr);
  auto* controller = Query<vst3::IEditController>(processor, vst3::kEditControllerIID);
  ASSERT_EQ(controller->getParameterCount(), 19);
  const vst3::ParamID expectedIds[19] = {0, 1, 2, 6, 9, 10, 11, 12, 13, 14,
                                         15, 16, 17, 18, 19, 20, 21, 22, 23};
  for (std::int32_t index = 0; index < 19; ++index)
  {
    vst3::ParameterInfo info;
    ASSERT_EQ(controller->getParameterInfo(index, info), vst3::kResultOk);
    EXPECT_EQ(info.id, expectedIds[index]) << index;
  }
  vst3::ParameterInfo info;
  ASSERT_EQ(controller->getParameterInfo(18, info), vst3::kResultOk);
  EXPECT_STREQ(info.title, "Cymbals Offset");
  EXPECT_EQ(controller->getParameterInfo(19, info), vst3::kResultFalse);
  EXPECT_EQ(controller->getParameterInfo(-1, info), vst3::kResultFalse);
  controller->release();
  processor->release();
}

TEST_F(Vst3Module, InstanceProcessesAudioKeepsStateAndHearsItsTrackName)
{
  vst3::IAudioProcessor* processor = CreateInstance();
  ASSERT_NE(processor, nullptr);
  auto* controller = Query<vst3::IEditController>(processor, vst3::kEditControllerIID);
  auto* component = Query<vst3::IComponent>(processor, vst3::kComponentIID);
  auto* listener = Query<vst3::IInfoListener>(processor, vst3::kInfoListenerIID);
  auto* timer = Query<vst3::ITimer>(processor, vst3::kTimerIID);

  EXPECT_EQ(processor->setupProcessing({48000.0, 128, 3}), vst3::kInvalidArgument);
  ASSERT_EQ(processor->setupProcessing({48000.0, 128, 2}), vst3::kResultOk);
  TrackName name("Kick In");
  EXPECT_EQ(listener->setChannelContextInfos(&name), vst3::kResultOk);

  std::vector<double> left(128, 0.5), right(128, -0.5);
  const double* inputs[2] = {left.data(), right.data()};
  std::vector<double> outLeft(128), outRight(128);
  double* outputs[2] = {outLeft.data(), outRight.data()};
  const vst3::ParameterChange automation{kGroupID, 0, controller->plainParamToNormalized(6, 3.0)};
  vst3::ProcessData data;
  data.numSamples = 128;
  data.numChannels = 2;
  data.inputs = inputs;
  data.outputs = outputs;
  data.transportPlaying = true;
  data.parameterChanges = &automation;
  data.numParameterChanges = 1;
  for (int block = 0; block < 8; ++block)
  {
    ASSERT_EQ(processor->process(data), vst3::kResultOk);
    data.numParameterChanges = 0;
    timer->onTimer();
  }
  EXPECT_EQ(outLeft, left);  // unity gain while learning
  EXPECT_EQ(controller->normalizedParamToPlain(6, controller->getParamNormalized(6)), 3.0);

  EXPECT_EQ(controller->setParamNormalized(kTrackType, controller->plainParamToNormalized(9, 3)),
            vst3::kResultOk);
  EXPECT_EQ(controller->setParamNormalized(99, 0.5), vst3::kInvalidArgument);

  MemoryStream state;
  ASSERT_EQ(component->getState(&state), vst3::kResultOk);
  EXPECT_GT(state.bytes.size(), 4u);
  EXPECT_EQ(component->setState(&state), vst3::kResultOk);

  data.numChannels = 3;
  EXPECT_EQ(processor->process(data), vst3::kInvalidArgument);

  for (vst3::FUnknown* unknown : std::initializer_list<vst3::FUnknown*>{
         controller, component, listener, timer})
    unknown->release();
  EXPECT_EQ(processor->release(), 0u);
}
