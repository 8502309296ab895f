#pragma once

#include <cstdint>

struct EditorOverlayServices;

namespace iplug
{
class WebViewBackend;
class WebKitPort;
namespace webview2
{
class Runtime;
}
} // namespace iplug

// Window messages and the Space key as the editor posts them to the host.
inline constexpr unsigned kWMKeyDown = 0x0100;
inline constexpr unsigned kWMKeyUp = 0x0101;
inline constexpr int kVirtualKeySpace = 32;

// The scan code of a virtual key (MapVirtualKeyA with MAPVK_VK_TO_VSC): the Space key's only.
inline constexpr unsigned ScanCodeOfVirtualKey(int virtualKey)
{
  return virtualKey == kVirtualKeySpace ? 0x39u : 0u;
}

// The host's window that the editor opens in (the parent handle a host passes to the plug
// view's attached). The host implements it; the editor only calls it, on the main thread.
class HostWindow
{
public:
  // Dots per inch of the window; 0 where the system has no GetDpiForWindow.
  virtual unsigned GetDpi() = 0;
  // The window's root owner (GetAncestor with GA_ROOTOWNER), null when it has none.
  virtual HostWindow* GetRootOwner() = 0;
  // Posts a message without waiting for it (PostMessageA).
  virtual bool PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // The plug-in asks for a new size of its area in the window.
  virtual void Resize(int width, int height) = 0;
  // Where a web view opened in this window shows its documents and runs its scripts.
  virtual iplug::WebViewBackend* GetWebViewBackend() = 0;
  // The WebKit classes, where the window can show a WKWebView; none by default.
  virtual iplug::WebKitPort* GetWebKitPort() { return nullptr; }
  // The timer, pasteboard and process facts of the macOS editor's loading overlay; null where
  // the window offers none (the overlay then has no timeout and copies nothing).
  virtual const EditorOverlayServices* GetEditorOverlayServices() { return nullptr; }
  // The WebView2 runtime, on a Windows host; a web view opened here then uses it in place of
  // the backend above.
  virtual iplug::webview2::Runtime* GetWebView2Runtime() { return nullptr; }

protected:
  ~HostWindow() = default;
};
