#pragma once

// Marks a function that runs on the host's audio thread. Under the real-time sanitizer build
// the compiler and the runtime then prove it takes no lock, allocates nothing and makes no
// system call. It is a function-type attribute: it goes after the parameter list,
//   void process(float* samples, int frames) STAVEMARK_NONBLOCKING;
#if defined(STAVEMARK_RTSAN) && defined(__clang__)
#define STAVEMARK_NONBLOCKING [[clang::nonblocking]]
#else
#define STAVEMARK_NONBLOCKING
#endif
