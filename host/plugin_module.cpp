/*
 * Loads a module with dlopen, resolves InitDll, GetPluginFactory and ExitDll, and initialises the
 * module. It keeps the factory and remembers the class ID of the first audio-effect class, from
 * which each instance is created. A failure after loading unloads and rethrows, and the destructor
 * unloads the same way.
 */
#include "host/plugin_module.h"

#include "host/host_error.h"
#include "host/hosted_instance.h"

#include <dlfcn.h>

#include <cstring>

namespace
{
constexpr const char* kEffectCategory = "Audio Module Class";

template <typename Proc>
Proc FindEntryPoint(void* handle, const char* name, const std::string& path)
{
  auto* symbol = dlsym(handle, name);
  if (!symbol)
    throw HostInputError(path + ": not a plug-in module (no " + name + ")");
  return reinterpret_cast<Proc>(symbol);
}
} // namespace

PluginModule::PluginModule(const std::string& path) : mPath(path)
{
  // The module keeps its factory and its group registry for the life of the process, so it
  // stays mapped after dlclose.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!mHandle)
  {
    const char* reason = dlerror();
    // The loader's reason is added only when dlerror gives one.
    throw HostInputError(path + ": cannot load plug-in module" +
                         (reason ? std::string(" (") + reason + ")" : std::string()));
  }
  try
  {
    const auto initDll = FindEntryPoint<InitDllProc>(mHandle, "InitDll", path);
    const auto getFactory = FindEntryPoint<GetFactoryProc>(mHandle, "GetPluginFactory", path);
    const auto exitDll = FindEntryPoint<ExitDllProc>(mHandle, "ExitDll", path);
    // All three symbols are found first, so a module that lacks one is never initialised. mExitDll
    // is set only after initDll succeeds.
    if (!initDll())
      throw HostInputError(path + ": the module refused to initialise");
    mExitDll = exitDll;
    mFactory = getFactory();
    if (!mFactory)
      throw HostInputError(path + ": the module has no factory");
    bool found = false;
    for (std::int32_t i = 0; i < mFactory->countClasses() && !found; ++i)
    {
      // The loop stops at the first class whose info can be read and whose category is the effect
      // category.
      vst3::PClassInfo2 info;
      if (mFactory->getClassInfo2(i, &info) == vst3::kResultOk &&
          std::strcmp(info.category, kEffectCategory) == 0)
      {
        mClassID = info.cid;
        found = true;
      }
    }
    if (!found)
      throw HostInputError(path + ": the module offers no audio effect");
  }
  catch (...)
  {
    unload();
    throw;
  }
}

PluginModule::~PluginModule()
{
  unload();
}

void PluginModule::unload()
{
  // The factory is released before ExitDll and dlclose, because its code is in the module. Each
  // member is cleared so that a second call does nothing.
  if (mFactory)
    mFactory->release();
  mFactory = nullptr;
  if (mExitDll)
    mExitDll();
  mExitDll = nullptr;
  if (mHandle)
    dlclose(mHandle);
  mHandle = nullptr;
}

std::unique_ptr<HostedInstance> PluginModule::createInstance()
{
  vst3::IAudioProcessor* processor = nullptr;
  const vst3::tresult result = mFactory->createInstance(mClassID, &processor);
  if (result != vst3::kResultOk || !processor)
    throw HostRunError(mPath + ": the factory could not create an instance (result " +
                       std::to_string(result) + ")");
  return std::make_unique<HostedInstance>(processor);
}
