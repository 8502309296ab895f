#pragma once

#include "platform/vst3/api.h"

#include <memory>
#include <string>

class HostedInstance;

// A loaded deliverable: the shared module opened with dlopen, initialised through InitDll, and
// its factory. Instances are created from here and must all be gone before it is destroyed,
// which releases the factory, calls ExitDll and closes the module.
class PluginModule
{
public:
  // Throws HostInputError naming the path when the module cannot be loaded or has no
  // audio-effect class.
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Throws HostRunError when the factory refuses.
  std::unique_ptr<HostedInstance> createInstance();

  const std::string& path() const { return mPath; }

private:
  void unload();

  std::string mPath;
  void* mHandle = nullptr;
  ExitDllProc mExitDll = nullptr;
  vst3::IPluginFactory* mFactory = nullptr;
  vst3::ClassID mClassID{};
};
