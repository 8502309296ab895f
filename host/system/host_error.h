#pragma once

#include <stdexcept>
#include <string>

// Bad input to the host (an option, a track file, the output folder): the message is the one
// line the user sees, naming the option or file at fault. The host exits with status 2.
class HostInputError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// The host could not finish a run it started (no deliverable, analysis never completed).
class HostRunError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};
