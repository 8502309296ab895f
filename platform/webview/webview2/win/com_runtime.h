// Windows only: the WebView2 runtime over the real COM interfaces (WebView2 SDK, WRL, wininet,
// shell32). Not part of the Linux build.
#pragma once

#include "platform/webview/webview2/port.h"

#include <windows.h>

namespace iplug::webview2
{

// What a Windows host window offers its web views (HostWindow::GetWebView2Runtime): web views
// in that window, created in the user's data folder given here.
class ComRuntime final : public Runtime, public SystemServices
{
public:
  ComRuntime(HWND window, std::wstring userDataFolder)
      : mWindow(window), mUserDataFolder(std::move(userDataFolder))
  {
  }

  void CreateEnvironment(EnvironmentCompleted completed) override;
  SystemServices& System() override { return *this; }
  bool IsConnectedToInternet() override;
  bool OpenInDefaultBrowser(std::u16string_view url) override;

private:
  HWND mWindow;
  std::wstring mUserDataFolder;
};

} // namespace iplug::webview2
