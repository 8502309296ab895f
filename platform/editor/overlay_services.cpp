/*
 * Reads the host process's name, id and operating-system version for diagnostics, with the
 * implementation picked at compile time. On Windows the name is the executable's file stem,
 * converted from UTF-16 to UTF-8, and the version comes from ntdll's RtlGetVersion. Elsewhere the
 * name is the first line of /proc/self/comm and the version joins uname's system name, release and
 * version.
 */
#include "platform/editor/overlay_services.h"

#ifdef _WIN32
#include "platform/utf16.h"

#include <windows.h>

#include <filesystem>

namespace
{
// The version the system reports of itself; GetVersionEx would give the version the program's
// manifest claims.
std::string WindowsVersion()
{
  using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionProc>(reinterpret_cast<void*>(
                                         GetProcAddress(ntdll, "RtlGetVersion")))
                                   : nullptr;
  // If ntdll is not loaded, the symbol is missing or the call returns a nonzero status, the result
  // is just "Windows".
  if (!rtlGetVersion || rtlGetVersion(&version) != 0)
    return "Windows";
  return "Windows " + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + " (build " +
         std::to_string(version.dwBuildNumber) + ")";
}
} // namespace

ProcessFacts SystemProcessFacts::ReadProcessFacts()
{
  ProcessFacts facts;
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so the name is left empty rather than taken
  // from a truncated path.
  if (length > 0 && length < MAX_PATH)
  {
    const std::wstring stem = std::filesystem::path(program).stem().wstring();
    facts.hostName = Utf16ToUtf8(std::u16string(stem.begin(), stem.end()));
  }
  facts.processId = static_cast<int>(GetCurrentProcessId());
  facts.osVersion = WindowsVersion();
  return facts;
}
#else
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

ProcessFacts SystemProcessFacts::ReadProcessFacts()
{
  ProcessFacts facts;
  std::ifstream comm("/proc/self/comm");
  // If /proc/self/comm cannot be read, getline leaves hostName empty.
  std::getline(comm, facts.hostName);
  facts.processId = static_cast<int>(getpid());
  utsname system{};
  // If uname fails, osVersion stays empty.
  if (uname(&system) == 0)
    facts.osVersion =
        std::string(system.sysname) + " " + system.release + " (" + system.version + ")";
  return facts;
}
#endif
