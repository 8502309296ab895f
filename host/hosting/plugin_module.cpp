/*
 * Opens the VST 3 module built for this machine, enters it, picks the first audio-effect class of
 * its factory and creates instances of that class. The constructor works in this order: it
 * resolves a bundle folder to its binary, loads the binary, finds the entry, exit and factory
 * functions, enters the module, adopts the factory and scans its classes. Any failure unloads what
 * was done and rethrows. unload undoes the steps in reverse for both the failure path and the
 * destructor.
 */
#include "host/hosting/plugin_module.h"

#include "host/hosting/hosted_instance.h"
#include "host/hosting/shared_library.h"
#include "host/system/host_error.h"
#include "host/system/system_calls.h"

#include <cstring>
#include <filesystem>

namespace
{
constexpr const char* kEffectCategory = "Audio Module Class";

#if defined(_WIN32) && defined(__x86_64__)
constexpr const char* kBinaryFolder = "x86_64-win";
#elif defined(__x86_64__)
constexpr const char* kBinaryFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kBinaryFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* kBinaryFolder = "i386-linux";
#else
#error "no VST 3 bundle folder is known for this machine"
#endif

#ifdef _WIN32
constexpr const char* kModuleSuffix = ".vst3";
// The module's life in the host: InitDll when loaded, ExitDll before it is let go.
constexpr const char* kModuleEntry = "InitDll";
constexpr const char* kModuleExit = "ExitDll";
using ModuleEntryProc = bool (*)();
bool EnterModule(ModuleEntryProc entry, void* /*handle*/)
{
  return entry();
}
#else
constexpr const char* kModuleSuffix = ".so";
constexpr const char* kModuleEntry = "ModuleEntry";
constexpr const char* kModuleExit = "ModuleExit";
using ModuleEntryProc = bool (*)(void*);
bool EnterModule(ModuleEntryProc entry, void* handle)
{
  return entry(handle);
}
#endif

template <typename Proc>
Proc FindEntryPoint(const SharedLibrary& library, const char* name, const std::string& path)
{
  const auto procedure = library.procedure<Proc>(name);
  if (!procedure)
    throw HostInputError(path + ": not a VST 3 module (no " + name + ")");
  return procedure;
}
} // namespace

std::string ModuleBinaryPath(const std::string& path)
{
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path bundle = PathFromUTF8(path).lexically_normal();
  // Anything that is not a folder, including a path whose status cannot be read, is taken to be
  // the module itself.
  if (!fs::is_directory(bundle, error))
    return path;
  // A normalised folder path that ends in a separator has an empty filename, so the stem comes
  // from its parent. On x86-64 Linux, "Synth.vst3/" gives Contents/x86_64-linux/Synth.so inside
  // the bundle.
  const fs::path name = (bundle.has_filename() ? bundle : bundle.parent_path()).stem();
  return PathToUTF8(bundle / "Contents" / kBinaryFolder / name) + kModuleSuffix;
}

PluginModule::PluginModule(const std::string& path) : mPath(path)
{
  try
  {
    mLibrary = std::make_unique<SharedLibrary>(ModuleBinaryPath(path));
  }
  catch (const std::runtime_error& error)
  {
    throw HostInputError(path + ": cannot load plug-in module (" + error.what() + ")");
  }
  try
  {
    // All three exports are looked up before the module is entered, so a module that lacks one is
    // never entered.
    const auto moduleEntry = FindEntryPoint<ModuleEntryProc>(*mLibrary, kModuleEntry, path);
    const auto moduleExit = FindEntryPoint<bool (*)()>(*mLibrary, kModuleExit, path);
    const auto getFactory =
        FindEntryPoint<v3_plugin_factory** (*)()>(*mLibrary, "GetPluginFactory", path);
    if (!EnterModule(moduleEntry, mLibrary->handle()))
      throw HostInputError(path + ": the module refused to initialise");
    // This is set only once entry has succeeded, so unload calls the exit function only for a
    // module that was entered.
    mModuleExit = moduleExit;
    mFactory = vst3::Ptr<v3_plugin_factory>::Adopt(getFactory());
    if (!mFactory)
      throw HostInputError(path + ": the module has no factory");
    const auto factory2 = mFactory.Query<v3_plugin_factory_2>(v3_plugin_factory_2_iid);
    if (!factory2)
      throw HostInputError(path + ": the module's factory describes no classes");
    bool found = false;
    // The loop stops at the first class whose info can be read and whose category matches;
    // mClassInfo then holds that class. strncmp is bounded by the field's size because the field
    // need not end in a terminator.
    for (std::int32_t i = 0; i < mFactory->num_classes(mFactory.get()) && !found; ++i)
      found = factory2->get_class_info_2(factory2.get(), i, &mClassInfo) == vst3::kResultOk &&
              std::strncmp(mClassInfo.category, kEffectCategory, sizeof(mClassInfo.category)) == 0;
    if (!found)
      throw HostInputError(path + ": the module offers no audio effect");
  }
  catch (...)
  {
    // A constructor that throws gets no destructor call, so whatever was loaded is undone here.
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
  // The factory is released while the module is still entered and loaded, because its code lives
  // there. The pointers are cleared so that a second call does nothing more.
  mFactory.reset();
  if (mModuleExit)
    mModuleExit();
  mModuleExit = nullptr;
  mLibrary.reset();
}

std::unique_ptr<HostedInstance> PluginModule::createInstance(v3_funknown** context)
{
  void* object = nullptr;
  const vst3::tresult result = mFactory->create_instance(
      mFactory.get(), mClassInfo.class_id, v3_component_iid, &object);
  if (result != vst3::kResultOk || !object)
    throw HostRunError(mPath + ": the factory could not create an instance (result " +
                       std::to_string(result) + ")");
  // The instance is adopted as the component interface of the chosen class and is given the
  // caller's context, or the module's own when none is passed.
  return std::make_unique<HostedInstance>(
      vst3::Ptr<v3_component>::Adopt(static_cast<v3_component**>(object)),
      context ? context : mContext.Interface());
}
