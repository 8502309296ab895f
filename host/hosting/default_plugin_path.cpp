#include "host/hosting/default_plugin_path.h"

#include "host/system/system_calls.h"

#ifndef STAVEMARK_DEFAULT_MODULE
#define STAVEMARK_DEFAULT_MODULE "BrimelStavemark.vst3"
#endif
// The build puts the AAX deliverable for macOS in aax/macos/, beside the programs' folder.
#ifndef STAVEMARK_DEFAULT_MAC_MODULE
#define STAVEMARK_DEFAULT_MAC_MODULE "../aax/macos/BrimelStavemark.aaxplugin"
#endif

namespace
{
// A path beside the running program.
std::string BesideProgram(const char* relative)
{
  const auto self = RunningProgramPath();
  return self.empty() ? relative
                      : PathToUTF8((self.parent_path() / relative).lexically_normal());
}
} // namespace

std::string DefaultPluginPath()
{
  return BesideProgram(STAVEMARK_DEFAULT_MODULE);
}

std::string DefaultMacPluginPath()
{
  return BesideProgram(STAVEMARK_DEFAULT_MAC_MODULE);
}
