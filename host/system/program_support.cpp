/*
 * Starts and ends the host's programs. RunProgram first fills any closed descriptor 0–2, then runs
 * the work and turns each kind of exception into a line on standard error and an exit status.
 * DivertStandardOutput's returned descriptor still reaches the real output while stdout goes to
 * stderr, and WriteToDescriptor writes to it, turning a broken pipe into HostStopped.
 */
#include "host/system/program_support.h"

#include "host/system/host_error.h"
#include "host/system/stop_request.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

int DivertStandardOutput()
{
  // Flushed first, so text already buffered for the real output goes there before descriptor 1 is
  // redirected.
  std::fflush(stdout);
  const int original = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  return original;
}

void WriteToDescriptor(int descriptor, const std::string& text)
{
  std::size_t written = 0;
  while (written < text.size())
  {
    const auto count = write(descriptor, text.data() + written, text.size() - written);
    // An interrupted write is retried; a write of 0 bytes sets no errno, so EIO stands for it.
    if (count < 0 && errno == EINTR)
      continue;
    const int error = count < 0 ? errno : EIO;
    if (count <= 0)
    {
      ThrowIfBrokenPipe(error);
      throw HostRunError(std::string("standard output: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(count);
  }
}

void OpenStandardStreams()
{
  for (int descriptor = 0; descriptor <= 2; ++descriptor)
  {
#ifdef _WIN32
    // The runtime's descriptor has no handle: it was never open, or its handle was closed.
    constexpr intptr_t kNoHandle = -2;
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle != -1 && handle != kNoHandle)
      continue;
    const int opened = _open("NUL", _O_RDONLY);
    const bool placed = opened == descriptor || (opened >= 0 && _dup2(opened, descriptor) == 0);
    if (opened >= 0 && opened != descriptor)
      _close(opened);
#else
    // F_GETFD fails with EBADF only on a closed descriptor.
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lower ones are open: the new descriptor takes this number.
    const bool placed = open("/dev/null", O_RDONLY) == descriptor;
#endif
    if (!placed)
      throw HostRunError("cannot open the null device in place of a closed standard stream");
  }
}

int RunProgram(const char* program, const std::function<int()>& work)
{
  constexpr int kExitRunError = 1;
  constexpr int kExitBadInput = 2;
  try
  {
    OpenStandardStreams();
    return work();
  }
  catch (const HostStopped& stopped)
  {
    // stdout is flushed before each message, so buffered output is not written after the program's
    // last line.
    std::fflush(stdout);
    if (stopped.announced())
      std::fprintf(stderr, "%s: stopped\n", program);
    // Lets the Windows close-console handler, which waits for this, return.
    StopCompleted();
    return stopped.exitStatus();
  }
  catch (const HostInputError& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return kExitBadInput;
  }
  catch (const std::exception& error)
  {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return kExitRunError;
  }
}
