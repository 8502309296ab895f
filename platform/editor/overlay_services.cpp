#include "platform/editor/overlay_services.h"

#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

ProcessFacts SystemProcessFacts::ReadProcessFacts()
{
  ProcessFacts facts;
  std::ifstream comm("/proc/self/comm");
  std::getline(comm, facts.hostName);
  facts.processId = static_cast<int>(getpid());
  utsname system{};
  if (uname(&system) == 0)
    facts.osVersion =
        std::string(system.sysname) + " " + system.release + " (" + system.version + ")";
  return facts;
}
