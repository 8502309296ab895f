#pragma once

#include "analysis/log_printf.h"

#include <string>
#include <vector>

// Lines formatted while the registry mutex is held and written once it is released, in the
// same order, so a slow or blocked standard output never holds up the host's main thread.
class DeferredLog
{
public:
#if defined(__GNUC__)
  __attribute__((format(STAVEMARK_PRINTF_FORMAT, 2, 3)))
#endif
  void add(const char* format, ...);
  // Standard output is flushed after the lines are written.
  void requestFlush() { mFlush = true; }
  // Writes the lines through LogPrintf and forgets them. Call without the registry mutex.
  void write();

private:
  std::vector<std::string> mLines;
  bool mFlush = false;
};
