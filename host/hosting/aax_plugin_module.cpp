/*
 * Loads an AAX module through SharedLibrary and starts it with ACFStartup, handing it a Services
 * object that prints failed checks. Then it runs ACFRegisterPlugin against a collection that
 * accepts every description call but keeps only the effect-parameters and editor creation
 * procedures. createEffect and createEditor call those procedures and own what they make. The
 * destructor calls ACFShutdown.
 */
#include "host/hosting/aax_plugin_module.h"

#include "host/system/host_error.h"

#include <cstdio>
#include <stdexcept>

namespace
{

// The description side of registration: only the creation procedures are kept.
class ProcedureCollection final : public aax::AAX_ICollection, public aax::AAX_IEffectDescriptor
{
public:
  // The collection is its own descriptor, so the procedures of every described effect land in the
  // same two fields. A later procedure with the same id replaces an earlier one.
  aax::AAX_IEffectDescriptor* NewDescriptor() override { return this; }
  aax::AAX_Result AddEffect(const char*, aax::AAX_IEffectDescriptor*) override
  {
    return aax::AAX_SUCCESS;
  }
  aax::AAX_Result AddPackageName(const char*) override { return aax::AAX_SUCCESS; }
  aax::AAX_Result SetManufacturerName(const char*) override { return aax::AAX_SUCCESS; }
  aax::AAX_Result SetPackageVersion(std::uint32_t) override { return aax::AAX_SUCCESS; }

  aax::AAX_Result AddName(const char*) override { return aax::AAX_SUCCESS; }
  aax::AAX_Result AddCategory(std::uint32_t) override { return aax::AAX_SUCCESS; }
  aax::AAX_Result AddProcPtr(aax::AAX_CreateProc proc, aax::AAX_CProcPtrID procID) override
  {
    // Procedures with any other id are ignored.
    if (procID == aax::kAAXProcPtrID_Create_EffectParameters)
      createEffect = proc;
    else if (procID == aax::kAAXProcPtrID_Create_EffectGUI)
      createEditor = proc;
    return aax::AAX_SUCCESS;
  }
  aax::AAX_Result AddComponent(const aax::AAX_SComponent&) override { return aax::AAX_SUCCESS; }

  aax::AAX_CreateProc createEffect = nullptr;
  aax::AAX_CreateProc createEditor = nullptr;
};

// What a procedure makes is the interface its procedure id stands for.
template <typename Made> std::unique_ptr<Made> Make(aax::AAX_CreateProc proc, const char* what)
{
  aax::AAX_IACFUnknown* made = proc();
  if (!made)
    throw HostRunError(std::string("the module made no ") + what);
  return std::unique_ptr<Made>(static_cast<Made*>(made));
}

} // namespace

// Failed checks of the plug-in go to standard error.
class AAXPluginModule::Services final : public aax::AAX_IHostServices
{
public:
  aax::AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note,
                                      std::int32_t) override
  {
    // Returning success lets the plug-in carry on after the message.
    std::fprintf(stderr, "AAX check failed: %s:%d %s\n", file ? file : "", line, note ? note : "");
    return aax::AAX_SUCCESS;
  }
};

AAXPluginModule::AAXPluginModule(const std::string& path) : mServices(std::make_unique<Services>())
{
  try
  {
    // Only a runtime_error from loading is turned into a HostInputError that names the path.
    mLibrary = std::make_unique<SharedLibrary>(path);
  }
  catch (const std::runtime_error& error)
  {
    throw HostInputError(path + ": " + error.what());
  }
  const auto startup = mLibrary->procedure<aax::ACFStartupProc>("ACFStartup");
  const auto registerPlugin = mLibrary->procedure<aax::ACFRegisterPluginProc>("ACFRegisterPlugin");
  mShutdown = mLibrary->procedure<aax::ACFShutdownProc>("ACFShutdown");
  // Lacking any one of the three entry points rejects the module.
  if (!startup || !registerPlugin || !mShutdown)
    throw HostInputError(path + ": not an AAX module (no ACF entry points)");
  if (startup(mServices.get()) != aax::ACF_OK)
    throw HostInputError(path + ": ACFStartup failed");
  ProcedureCollection collection;
  if (registerPlugin(&collection) != aax::ACF_OK || !collection.createEffect ||
      !collection.createEditor)
  {
    // The module has started, and a throwing constructor never runs the destructor, so it is shut
    // down here before the throw.
    mShutdown(nullptr);
    throw HostInputError(path + ": describes no effect with an editor");
  }
  mCreateEffect = collection.createEffect;
  mCreateEditor = collection.createEditor;
}

AAXPluginModule::~AAXPluginModule()
{
  // mShutdown is never null here, since the constructor throws without it and only a completed
  // object is destroyed.
  mShutdown(nullptr);
}

std::unique_ptr<aax::AAX_IEffectParameters> AAXPluginModule::createEffect()
{
  // Throws HostRunError when the procedure makes nothing.
  return Make<aax::AAX_IEffectParameters>(mCreateEffect, "effect");
}

std::unique_ptr<aax::AAX_IEffectGUI> AAXPluginModule::createEditor()
{
  return Make<aax::AAX_IEffectGUI>(mCreateEditor, "editor");
}
