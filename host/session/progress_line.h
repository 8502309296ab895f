#pragma once

#include <string>

// One line of progress on standard error, rewritten in place; silent unless standard error is
// a terminal, so logs and pipes stay clean.
class ProgressLine
{
public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(const std::string& text);
  void clear();

private:
  bool mEnabled;
  bool mShown = false;
};
