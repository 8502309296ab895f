#pragma once

#include <cstddef>
#include <string>

// What a path leads to (through links), looked at without waiting on it: a pipe or a device is
// named, never opened for reading, and only a regular file is read, no further than asked.
struct ExistingFile
{
  enum class Kind
  {
    kNone,   // nothing there, or nothing that can be looked at: the writes that follow say why
    kFolder, // the name is a folder's own
    kFile,   // a regular file; `head` holds its start
    kStream, // the file one of the process's standard streams is open on
    kOther,  // a device, a pipe, a socket, or a link to a folder
  };
  Kind kind = Kind::kNone;
  std::string head; // up to `limit` + 1 bytes, so that a longer file shows as such
  int error = 0;    // a file that could not be read: the errno value, and `head` empty
};

ExistingFile LookAtExistingFile(const std::string& path, std::size_t limit);
