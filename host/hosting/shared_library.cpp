/*
 * Wraps the system loader: it opens a module by UTF-8 path, throws std::runtime_error with the
 * loader's text on failure, looks up exports by name and closes the handle on destruction. On
 * Windows the module is also asked to be pinned; elsewhere RTLD_NODELETE keeps it mapped.
 */
#include "host/hosting/shared_library.h"

#include <stdexcept>

#ifdef _WIN32
#include "platform/utf16.h"

#include <windows.h>

namespace
{
std::string LastErrorText()
{
  wchar_t* text = nullptr;
  // This is read first, before any other call can overwrite the thread's last error.
  const DWORD error = GetLastError();
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                   FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = text ? Utf16ToUtf8(reinterpret_cast<const char16_t*>(text))
                            : "error " + std::to_string(error);
  LocalFree(text);
  // A system message may end in line breaks, which are stripped so the reason fits inside one line
  // of text.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  return reason;
}
} // namespace

SharedLibrary::SharedLibrary(const std::string& path)
{
  const std::u16string widePath = Utf8ToUtf16(path);
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(widePath.c_str()));
  if (!module)
    throw std::runtime_error(LastErrorText());
  // Pinned, so FreeLibrary leaves it loaded (a module's handle is its base address).
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(module), &pinned);
  mHandle = module;
}

SharedLibrary::~SharedLibrary()
{
  FreeLibrary(static_cast<HMODULE>(mHandle));
}

void* SharedLibrary::symbol(const char* name) const
{
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
}
#else
#include <dlfcn.h>

SharedLibrary::SharedLibrary(const std::string& path)
{
  // RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than at a
  // later call. RTLD_LOCAL keeps the module's symbols from modules loaded after it.
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!mHandle)
  {
    const char* reason = dlerror();
    throw std::runtime_error(reason ? reason : "unknown reason");
  }
}

SharedLibrary::~SharedLibrary()
{
  dlclose(mHandle);
}

void* SharedLibrary::symbol(const char* name) const
{
  return dlsym(mHandle, name);
}
#endif
