#include <optional>

#include <gtest/gtest.h>

#include "host/hosting/component_handler.h"
#include "host/hosting/host_context.h"
#include "host/hosting/hosted_instance.h"
#include "host/hosting/plugin_module.h"

// terminate as a strict host sees it: once it returns, the host may free everything it gave
// the instance, so the instance holds no reference to any of it; a later initialize and
// setComponentHandler take them up again.

namespace
{

PluginModule& Module()
{
  static PluginModule module(STAVEMARK_VST3_MODULE);
  return module;
}

} // namespace

TEST(Vst3Terminate, LetsGoOfEveryHostObjectAndInitializesAgain)
{
  HostContext host("strict host");
  ComponentHandler handler([](const char*, v3_param_id, std::optional<double>) {});
  auto instance = Module().createInstance(host.Interface());
  const auto& component = instance->component();
  const auto& controller = instance->controller();
  for (int round = 1; round <= 2; ++round)
  {
    SCOPED_TRACE(round);
    ASSERT_EQ(controller->set_component_handler(controller.get(), handler.Interface()),
              vst3::kResultOk);
    EXPECT_GT(handler.references(), 1u);
    EXPECT_GT(host.references(), 1u);
    EXPECT_EQ(host.timerCount(), 1u) << "the idle timer runs on the context's loop";
    ASSERT_TRUE(instance->setupProcessing(48000.0, 256, 2));

    ASSERT_EQ(v3_cpp_obj_terminate(component.get()), vst3::kResultOk);
    EXPECT_EQ(handler.references(), 1u) << "only the host's own reference is left";
    EXPECT_EQ(host.references(), 1u) << "context and run loop alike";
    EXPECT_EQ(host.timerCount(), 0u);

    ASSERT_EQ(v3_cpp_obj_initialize(component.get(), host.Interface()), vst3::kResultOk);
  }
}
