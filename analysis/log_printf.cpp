/*
 * Passes the printf-style format and arguments straight to vfprintf on stdout.
 */
#include "analysis/log_printf.h"

#include <cstdarg>
#include <cstdio>

void LogPrintf(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}
