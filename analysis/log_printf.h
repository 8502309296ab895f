#pragma once

#include <cstdio>

// The formats the checks hold printf-style calls to: on MinGW, those of its C99 printf (which
// the build selects), not the older ones of Microsoft's C runtime.
#if defined(__MINGW_PRINTF_FORMAT)
#define STAVEMARK_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define STAVEMARK_PRINTF_FORMAT printf
#endif

// One diagnostic line to standard output, printf-style. Callers end the format with '\n'.
// No flush, no lock, no level: the lines are for people reading the host's console.
#if defined(__GNUC__)
__attribute__((format(STAVEMARK_PRINTF_FORMAT, 1, 2)))
#endif
void LogPrintf(const char* format, ...);
