#pragma once

// Marks a function that runs on the host's audio thread. Under the real-time sanitizer build
// the compiler and the runtime then prove it takes no lock, allocates nothing and makes no
// system call.
#if defined(STAVEMARK_RTSAN) && defined(__clang__)
#define STAVEMARK_NONBLOCKING [[clang::nonblocking]]
#else
#define STAVEMARK_NONBLOCKING
#endif
