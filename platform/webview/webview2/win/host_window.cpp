// Windows only: a host's window (HWND) as the editor opens in it. Not part of the Linux build.

#include "platform/webview/webview2/win/host_window.h"

namespace iplug::webview2
{
namespace
{

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// Looks up GetDpiForWindow at run time instead of linking it, so the module still loads where
// user32 lacks that export; null when user32 is not loaded or the export is absent.
GetDpiForWindowFunction LookUpGetDpiForWindow()
{
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<GetDpiForWindowFunction>(
                      reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                : nullptr;
}

} // namespace

Win32HostWindow::Win32HostWindow(HWND window, std::wstring userDataFolder)
    : mWindow(window), mRuntime(window, std::move(userDataFolder))
{
}

unsigned Win32HostWindow::GetDpi()
{
  // A function-local static: the lookup runs once, on the first call, and every instance shares
  // its result.
  static const GetDpiForWindowFunction getDpiForWindow = LookUpGetDpiForWindow();
  return getDpiForWindow ? getDpiForWindow(mWindow) : 0;
}

HostWindow* Win32HostWindow::GetRootOwner()
{
  HWND root = GetAncestor(mWindow, GA_ROOTOWNER);
  if (!root)
    return nullptr;
  if (root == mWindow)
    return this;
  // The root wrapper is cached and replaced only when the root window changes, so the returned
  // pointer lasts until then; it gets an empty data folder.
  if (!mRootOwner || mRootOwner->mWindow != root)
    mRootOwner = std::make_unique<Win32HostWindow>(root, std::wstring());
  return mRootOwner.get();
}

bool Win32HostWindow::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
  return PostMessageA(mWindow, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) !=
         FALSE;
}

void Win32HostWindow::Resize(int width, int height)
{
  // Only the size changes: position, z-order and activation are kept.
  SetWindowPos(mWindow, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace iplug::webview2
