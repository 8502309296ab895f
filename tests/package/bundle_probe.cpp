#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/hosting/hosted_instance.h"
#include "host/hosting/plugin_module.h"

// Loads a VST 3 bundle as a host scanning its folders does and prints the classes its factory
// lists, one line each, "class: <category>|<name>", then "effect: <sub-categories>|<version>"
// of the audio effect once an instance of it has been made and set up for processing (a module
// whose factory lists a class it cannot make would pass a scan and fail in use).
//   bundle_probe BUNDLE
int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: bundle_probe BUNDLE\n");
    return 2;
  }
  try
  {
    PluginModule module(argv[1]);
    const auto& factory = module.factory();
    for (int index = 0; index < factory->num_classes(factory.get()); ++index)
    {
      v3_class_info info{};
      if (factory->get_class_info(factory.get(), index, &info) != vst3::kResultOk)
        throw std::runtime_error("no information of class " + std::to_string(index));
      std::printf("class: %s|%s\n", info.category, info.name);
    }
    if (!module.createInstance()->setupProcessing(48000.0, 512, 2))
      throw std::runtime_error("the effect refuses to be set up for processing");
    const v3_class_info_2& effect = module.classInfo();
    std::printf("effect: %s|%s\n", effect.sub_categories, effect.version);
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "bundle_probe: %s\n", error.what());
    return 1;
  }
  return 0;
}
