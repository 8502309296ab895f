#pragma once

#include <string>

// A module opened as the system's loader does (dlopen on POSIX, LoadLibraryW on Windows), by a
// UTF-8 path. It stays loaded until the process ends, as a host keeps a plug-in's module: the
// module's factory and group registry live that long.
class SharedLibrary
{
public:
  // Throws std::runtime_error with the loader's reason when the module cannot be opened.
  explicit SharedLibrary(const std::string& path);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The loader's own handle of the module.
  void* handle() const { return mHandle; }
  // The exported symbol, or null.
  void* symbol(const char* name) const;

  template <typename Proc> Proc procedure(const char* name) const
  {
    return reinterpret_cast<Proc>(symbol(name));
  }

private:
  void* mHandle = nullptr;
};
