#pragma once

// One diagnostic line to standard output, printf-style. Callers end the format with '\n'.
// No flush, no lock, no level: the lines are for people reading the host's console.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void LogPrintf(const char* format, ...);
