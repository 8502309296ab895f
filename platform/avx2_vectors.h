#pragma once

// Whether code for 32-byte AVX2 vectors, chosen at run time, may run here: the CPU has AVX2, and
// the compiler aligns the stack for such vectors, which MinGW-w64's GCC does not (GCC bug 54412).
inline bool avx2VectorsFit()
{
#if defined(_WIN32)
  return false;
#else
  static const bool fit = __builtin_cpu_supports("avx2");
  return fit;
#endif
}
