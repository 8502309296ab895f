#pragma once

#include <functional>
#include <string>

// What the host's programs share to start and end: their standard streams and exit statuses.

// Sends standard output to standard error, so the plug-in's diagnostic lines stay out of the
// program's own output; returns the descriptor that still reaches the real standard output.
int DivertStandardOutput();

// Writes all of text to the descriptor, which is standard output or stands for it. Throws
// HostRunError ("standard output: " and the system's reason) when it cannot, and HostStopped
// when the reader of the pipe left.
void WriteToDescriptor(int descriptor, const std::string& text);

// Opens each of standard input, output and error that is closed on the null device, so that no
// file the program opens takes its number. An output opened so is open for reading only: a
// write to it still fails, as on a closed descriptor. Throws HostRunError when it cannot.
void OpenStandardStreams();

// Runs a program's work, once the standard streams are open: its result is the exit status; a
// HostInputError is reported as "program: message" on standard error with status 2, HostStopped
// as "program: stopped" (nothing for a broken pipe) with its own status, any other exception
// with status 1.
int RunProgram(const char* program, const std::function<int()>& work);
