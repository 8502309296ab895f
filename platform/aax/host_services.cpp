/*
 * Keeps the services handed over by ACFStartup in one process-wide atomic pointer.
 * HandleAssertFailure forwards reports to them while they are set and returns success when they
 * are not.
 */
#include "platform/aax/api.h"

#include <atomic>

namespace aax
{

namespace
{
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

void AAX_CHostServices::Set(AAX_IHostServices* services)
{
  gHostServices = services;
}

AAX_Result AAX_CHostServices::HandleAssertFailure(const char* file, std::int32_t line,
                                                  const char* note, std::int32_t flags)
{
  AAX_IHostServices* services = gHostServices;
  if (!services)
    return AAX_SUCCESS;
  return services->HandleAssertFailure(file, line, note, flags);
}

} // namespace aax
