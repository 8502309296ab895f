#include "host/session/progress_line.h"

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
  // The cursor goes back to the start of the line, so a diagnostic line printed meanwhile
  // simply writes over the progress instead of being appended to it.
  std::fprintf(stderr, "\r%s\033[K\r", text.c_str());
  std::fflush(stderr);
  mShown = true;
}

void ProgressLine::clear()
{
  if (!mEnabled || !mShown)
    return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  mShown = false;
}
