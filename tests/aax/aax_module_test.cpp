/*
 * Loads the built AAX modules with dlopen and drives their ACF entry points through recording host
 * objects. The tests check that each module registers with its own package version and version
 * text, creates its parameter and GUI objects, and exports only ACF names. Two tests read each
 * module's symbols with nm, including one that checks the dormant analysis code is present in the
 * AAX modules only. A further test checks that the GUI object opens, rebuilds and closes its
 * editor through a recording WebKit port. The STAVEMARK_* paths come from the build.
 */
#include "platform/aax/api.h"
#include "platform/aax/recording.h"
#include "platform/webview/webkit/recording_port.h"

#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

// A built module together with the version text and package-version log line its identity
// produces.
struct ModuleCase
{
  const char* path;
  const char* versionText;
  const char* packageVersion;
};

const ModuleCase kModules[] = {
    {STAVEMARK_AAX_MAC_MODULE, "1.0.0", "SetPackageVersion 0x00010000"},
    {STAVEMARK_AAX_WINDOWS_MODULE, "1.0.2", "SetPackageVersion 0x00010002"},
};

// Every module must export these; ExportsOnlyTheACFNames allows no other defined name except ones
// beginning with ACF.
const char* const kACFNames[] = {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                 "ACFCanUnloadNow",   "ACFStartup",           "ACFShutdown",
                                 "ACFGetSDKVersion"};

// The module stays mapped for the whole process, as a host keeps it: its registry and monitor
// thread live until exit.
void* Load(const char* path)
{
  // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_NODELETE keeps the
  // code mapped even after a dlclose.
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  EXPECT_NE(handle, nullptr) << ::dlerror();
  return handle;
}

template <typename Proc> Proc Lookup(void* handle, const char* name)
{
  // A missing name gives a null pointer that is not checked before the call.
  return reinterpret_cast<Proc>(::dlsym(handle, name));
}

std::string RunCommand(const std::string& command)
{
  std::string output;
  // pclose closes the pipe; if popen fails the output stays empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe)
    return output;
  char buffer[4096];
  // Reads until fread returns 0, at the end of the command's output or on an error.
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    output.append(buffer, n);
  return output;
}

} // namespace

TEST(AAXModule, RegistersAndCreatesInstancesOfItsIdentity)
{
  for (const ModuleCase& module : kModules)
  {
    SCOPED_TRACE(module.path);
    void* handle = Load(module.path);
    ASSERT_NE(handle, nullptr);
    for (const char* name : kACFNames)
      EXPECT_NE(::dlsym(handle, name), nullptr) << name;

    aax::RecordingCallLog log;
    aax::RecordingCollection collection{log};
    aax::RecordingHostServices services{log};
    // Startup hands over the host services before registration, so any failure would be reported
    // into the same log.
    ASSERT_EQ(Lookup<aax::ACFStartupProc>(handle, "ACFStartup")(&services), aax::ACF_OK);
    ASSERT_EQ(Lookup<aax::ACFRegisterPluginProc>(handle, "ACFRegisterPlugin")(&collection),
              aax::ACF_OK);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), module.packageVersion);

    const auto& procs = collection.descriptor()->procs;
    ASSERT_EQ(procs.size(), 2u);
    ASSERT_EQ(procs[0].second, aax::kAAXProcPtrID_Create_EffectParameters);
    // The unique_ptrs delete the created objects at the end of each loop pass.
    std::unique_ptr<aax::AAX_IACFUnknown> created(procs[0].first());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<aax::AAX_IEffectParameters&>(*created).GetVersionText(),
              module.versionText);
    std::unique_ptr<aax::AAX_IACFUnknown> gui(procs[1].first());
    EXPECT_NE(gui, nullptr);

    std::uint64_t sdkVersion = 0;
    EXPECT_EQ(Lookup<aax::ACFGetSDKVersionProc>(handle, "ACFGetSDKVersion")(&sdkVersion),
              aax::ACF_OK);
    EXPECT_NE(sdkVersion, 0u);
    EXPECT_EQ(Lookup<aax::ACFShutdownProc>(handle, "ACFShutdown")(nullptr), aax::ACF_OK);
  }
}

TEST(AAXModule, FailedDescriptionIsTracedAndItsCodeReturned)
{
  void* handle = Load(STAVEMARK_AAX_MAC_MODULE);
  ASSERT_NE(handle, nullptr);
  aax::RecordingCallLog log;
  aax::RecordingCollection collection{log};
  // With no descriptor, registration returns the error code and prints a trace line to stdout.
  collection.givesDescriptor = false;
  ::testing::internal::CaptureStdout();
  const aax::ACFRESULT result =
      Lookup<aax::ACFRegisterPluginProc>(handle, "ACFRegisterPlugin")(&collection);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, aax::AAX_ERROR_NULL_OBJECT);
  EXPECT_NE(output.find("AAXRegisterPlugin exception caught: "), std::string::npos) << output;
}

TEST(AAXModule, ExportsOnlyTheACFNames)
{
  for (const ModuleCase& module : kModules)
  {
    SCOPED_TRACE(module.path);
    const std::string exported =
        RunCommand(std::string("nm -D --defined-only --format=just-symbols '") + module.path + "'");
    std::string names;
    for (std::size_t start = 0; start < exported.size();)
    {
      const std::size_t end = exported.find('\n', start);
      const std::string name = exported.substr(start, end - start);
      if (!name.starts_with("ACF") && !name.empty())
        names += name + " ";
      // A last line with no newline ends the loop.
      start = end == std::string::npos ? exported.size() : end + 1;
    }
    EXPECT_EQ(names, "");
  }
}

TEST(AAXModule, DormantClassesAreInTheAAXModulesOnly)
{
  struct Case
  {
    const char* path;
    bool dormant;
    bool stackTrace;
  };
  // The Mac module holds the dormant classes and the stack trace, the Windows module the dormant
  // classes only, and the VST3 module neither.
  const Case cases[] = {{STAVEMARK_AAX_MAC_MODULE, true, true},
                        {STAVEMARK_AAX_WINDOWS_MODULE, true, false},
                        {STAVEMARK_VST3_MODULE, false, false}};
  // Names only the dormant code defines: helpers of the same name elsewhere in the core (a
  // one-pole coefficient, say) stay in every module of an unoptimised build.
  const char* const dormantNames[] = {"eqBand::process",
                                      "HarmonicPeakFinder::analyze",
                                      "EnvelopeDetector::process",
                                      "BrimelStavemark::BackgroundAnalysisTick",
                                      "BrimelStavemark::BuildPendingLearnJSON"};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    const std::string symbols = RunCommand(std::string("nm -C '") + c.path + "'");
    // ProcessBlock exists in every module, which shows nm produced a symbol list.
    ASSERT_NE(symbols.find("BrimelStavemark::ProcessBlock"), std::string::npos);
    for (const char* name : dormantNames)
      EXPECT_EQ(symbols.find(name) != std::string::npos, c.dormant) << name;
    EXPECT_EQ(symbols.find("BrimelStavemark::PrintStackTrace") != std::string::npos, c.stackTrace);
  }
}

TEST(AAXModule, TheEditorObjectOpensAndClosesItsEffectsEditor)
{
  void* handle = Load(STAVEMARK_AAX_MAC_MODULE);
  ASSERT_NE(handle, nullptr);
  aax::RecordingCallLog log;
  aax::RecordingCollection collection{log};
  ASSERT_EQ(Lookup<aax::ACFRegisterPluginProc>(handle, "ACFRegisterPlugin")(&collection),
            aax::ACF_OK);
  const auto& procs = collection.descriptor()->procs;
  std::unique_ptr<aax::AAX_IACFUnknown> effect(procs[0].first());
  std::unique_ptr<aax::AAX_IACFUnknown> created(procs[1].first());
  auto& gui = static_cast<aax::AAX_IEffectGUI&>(*created);
  auto& parameters = static_cast<aax::AAX_IEffectParameters&>(*effect);
  iplug::RecordingWebKitPort port;
  iplug::WebKitHostWindow window{&port};

  // Attaching a container before Initialize, or initialising with no parameters object, fails with
  // AAX_ERROR_NULL_OBJECT.
  EXPECT_EQ(gui.SetViewContainer(&window), aax::AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(gui.Initialize(nullptr), aax::AAX_ERROR_NULL_OBJECT);
  ASSERT_EQ(gui.Initialize(&parameters), aax::AAX_SUCCESS);
  ASSERT_EQ(gui.SetViewContainer(&window), aax::AAX_SUCCESS);
  EXPECT_EQ(port.calls, std::vector<std::string>{"build"});
  EXPECT_EQ(port.documents.size(), 1u);
  // After a timer wakeup, attaching the same container again closes the old view and builds a new
  // one with a second document.
  parameters.TimerWakeup(50'000'000);
  ASSERT_EQ(gui.SetViewContainer(&window), aax::AAX_SUCCESS);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"build", "close", "build"}));
  EXPECT_EQ(port.documents.size(), 2u);
  ASSERT_EQ(gui.SetViewContainer(nullptr), aax::AAX_SUCCESS);
  EXPECT_EQ(port.calls.back(), "close");
  created.reset();
  // The four calls are build, close, build and close; destroying the GUI adds none.
  EXPECT_EQ(port.calls.size(), 4u);
}
