/*
 * Buffers formatted log lines and later writes them through LogPrintf in the order they were
 * added.
 */
#include "group/deferred_log.h"

#include "analysis/log_printf.h"

#include <cstdarg>
#include <cstdio>

void DeferredLog::add(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list sizing;
  // The sizing pass uses up a va_list, so it runs on a copy and args stays usable for the real
  // write.
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length > 0)
  {
    std::string line(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, args);
    mLines.push_back(std::move(line));
  }
  va_end(args);
}

void DeferredLog::write()
{
  for (const std::string& line : mLines)
    LogPrintf("%s", line.c_str());
  if (mFlush)
    std::fflush(stdout);
  mLines.clear();
  mFlush = false;
}
