// The ACF entry points of an .aaxplugin module; the only names the module exports.

#include "platform/aax/api.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

// Gives each entry point C linkage and default visibility, so a host can find it by its plain
// name.
#define AAX_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// A description that failed: its code, for the trace.
class DescriptionFailure : public std::runtime_error
{
public:
  // Carries the failed result, so the handler can both trace it and return it to the host
  // unchanged.
  explicit DescriptionFailure(aax::AAX_Result result)
      : std::runtime_error("AAX result " + std::to_string(result)), code(result)
  {
  }
  aax::AAX_Result code;
};

void TraceFailure(const char* what)
{
  std::printf("AAXRegisterPlugin exception caught: %s\n", what);
  std::fflush(stdout);
}

constexpr std::uint64_t kSDKVersion = 0x0002000600010000ull;

} // namespace

AAX_EXPORT aax::ACFRESULT ACFRegisterPlugin(aax::AAX_ICollection* collection)
{
  try
  {
    const aax::AAX_Result result = aax::GetEffectDescriptions(collection);
    // A failing result is thrown so that it shares the trace path with any exception that escapes
    // the description. Its own code still reaches the host, while every other exception becomes
    // AAX_ERROR_UNKNOWN_EXCEPTION.
    if (result != aax::AAX_SUCCESS)
      throw DescriptionFailure(result);
    return aax::ACF_OK;
  }
  catch (const DescriptionFailure& failure)
  {
    TraceFailure(failure.what());
    return failure.code;
  }
  catch (const std::exception& error)
  {
    TraceFailure(error.what());
    return aax::AAX_ERROR_UNKNOWN_EXCEPTION;
  }
  catch (...)
  {
    TraceFailure("unknown exception");
    return aax::AAX_ERROR_UNKNOWN_EXCEPTION;
  }
}

// The module registers no components and offers no class factories of its own.
AAX_EXPORT aax::ACFRESULT ACFRegisterComponent(aax::AAX_ICollection*, std::uint32_t,
                                               void** component)
{
  // The out-pointer is set to null so the caller never sees an unset value; a null out-pointer is
  // accepted.
  if (component)
    *component = nullptr;
  return aax::ACF_E_NOTIMPL;
}

AAX_EXPORT aax::ACFRESULT ACFGetClassFactory(void*, const void*, const void*, void** factory)
{
  if (factory)
    *factory = nullptr;
  return aax::ACF_E_NOTIMPL;
}

AAX_EXPORT aax::ACFRESULT ACFCanUnloadNow(void*)
{
  return aax::ACF_OK;
}

AAX_EXPORT aax::ACFRESULT ACFStartup(aax::AAX_IHostServices* services)
{
  aax::AAX_CHostServices::Set(services);
  return aax::ACF_OK;
}

AAX_EXPORT aax::ACFRESULT ACFShutdown(void*)
{
  // After shutdown, HandleAssertFailure finds no services and does nothing.
  aax::AAX_CHostServices::Set(nullptr);
  return aax::ACF_OK;
}

AAX_EXPORT aax::ACFRESULT ACFGetSDKVersion(std::uint64_t* version)
{
  if (!version)
    return aax::AAX_ERROR_NULL_OBJECT;
  *version = kSDKVersion;
  return aax::ACF_OK;
}
