// Windows only: a host's window (HWND) as the editor opens in it. Not part of the Linux build.
#pragma once

#include "platform/webview/host_window.h"
#include "platform/webview/webview2/win/com_runtime.h"

#include <memory>
#include <string>

// <windows.h> names PostMessageA or PostMessageW PostMessage; HostWindow's is meant here.
#undef PostMessage

namespace iplug::webview2
{

// The parent window a Windows host hands the editor, offering the WebView2 runtime: web views
// opened in it are WebView2 controllers in this window, with their data in userDataFolder.
class Win32HostWindow final : public HostWindow
{
public:
  Win32HostWindow(HWND window, std::wstring userDataFolder);

  // GetDpiForWindow, looked up in user32.dll once per process; 0 where it does not exist.
  unsigned GetDpi() override;
  HostWindow* GetRootOwner() override;
  bool PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void Resize(int width, int height) override;
  WebViewBackend* GetWebViewBackend() override { return nullptr; }
  Runtime* GetWebView2Runtime() override { return &mRuntime; }

private:
  HWND mWindow;
  ComRuntime mRuntime;
  std::unique_ptr<Win32HostWindow> mRootOwner;
};

} // namespace iplug::webview2
