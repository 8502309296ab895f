/*
 * Rewrites a single status line on stderr, only when stderr is a terminal, and erases it on
 * destruction.
 */
#include "host/progress_line.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine() : mEnabled(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine()
{
  clear();
}

void ProgressLine::show(const std::string& text)
{
  if (!mEnabled)
    return;
  // Spaces cover what is left of a longer earlier text: with 12 characters shown and then 8, the
  // line is padded with 4.
  const std::size_t padding = mShownLength > text.size() ? mShownLength - text.size() : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(padding), "");
  std::fflush(stderr);
  mShownLength = text.size();
}

void ProgressLine::clear()
{
  if (!mEnabled || mShownLength == 0)
    return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(mShownLength), "");
  std::fflush(stderr);
  mShownLength = 0;
}
