#pragma once

#include "host/hosting/host_context.h"
#include "host/hosting/shared_library.h"
#include "platform/vst3/interface_ptr.h"

#include <memory>
#include <string>

class HostedInstance;

// A loaded VST 3 deliverable, as a host holds it: the bundle's module opened by the system's
// loader and entered through ModuleEntry (InitDll on Windows), its factory, and the host's
// context every instance is initialized with. Instances are created from here and must all be
// gone before it is destroyed, which releases the factory, calls ModuleExit (ExitDll) and
// closes the module.
class PluginModule
{
public:
  // path: a bundle folder (NAME.vst3, whose Contents/<arch>-linux/NAME.so is loaded, or on
  // Windows Contents/x86_64-win/NAME.vst3) or the
  // module itself. Throws HostInputError naming the path when the module cannot be loaded or
  // has no audio-effect class.
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Creates an instance and initializes it with the host's context: context, or else the
  // module's own. Throws HostRunError when the factory or the instance refuses.
  std::unique_ptr<HostedInstance> createInstance(v3_funknown** context = nullptr);

  const std::string& path() const { return mPath; }
  HostContext& context() { return mContext; }
  const vst3::Ptr<v3_plugin_factory>& factory() const { return mFactory; }
  const v3_class_info_2& classInfo() const { return mClassInfo; }

private:
  void unload();

  std::string mPath;
  HostContext mContext{"stavemark-host"};
  std::unique_ptr<SharedLibrary> mLibrary;
  bool (*mModuleExit)() = nullptr;
  vst3::Ptr<v3_plugin_factory> mFactory;
  v3_class_info_2 mClassInfo{};
};

// The module a bundle folder holds for this machine, or path itself when it is no folder.
std::string ModuleBinaryPath(const std::string& path);
