#pragma once

// Replaces operator new and delete for one test program: include this from exactly one of its
// files, which defines OnAllocation. Every operator new passes its size to OnAllocation first,
// which may count the allocation or refuse it by throwing std::bad_alloc.

#include <cstdlib>
#include <new>

void OnAllocation(std::size_t size);

// The replacements pair malloc with free; GCC cannot see that once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
  OnAllocation(size);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}

// The address sanitizer's runtime answers the array forms itself instead of calling the
// replacement above, so they are replaced too.
void* operator new[](std::size_t size)
{
  return operator new(size);
}

void operator delete[](void* p) noexcept
{
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}
