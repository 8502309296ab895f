/*
 * Writes the calling thread's stack, up to 1024 frames, as symbol lines to standard output.
 */
#include "plugin/brimel_stavemark.h"

#include <execinfo.h>
#include <unistd.h>

void BrimelStavemark::PrintStackTrace()
{
  constexpr int kMaxFrames = 1024;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, STDOUT_FILENO);
}
