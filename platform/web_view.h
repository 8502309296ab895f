#pragma once

#include "platform/webkit_port.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HostWindow;

namespace iplug
{

class IWebView;
class WebKitWebView;

// The platform web view behind an IWebView: a real browser, a recording for tests or a pipe to
// a browser in another process. It calls the owner's callbacks on the main thread while open.
class WebViewBackend
{
public:
  virtual void Open(IWebView& owner, const WebViewBounds& bounds) = 0;
  virtual void Close() = 0;
  virtual void LoadHTML(std::string_view html) = 0;
  virtual void EvaluateJavaScript(std::string_view script) = 0;
  virtual void SetBounds(const WebViewBounds& bounds) = 0;

protected:
  ~WebViewBackend() = default;
};

// The framework's web-view host: the calls an editor makes on its web view and the callbacks
// the web view makes, in the order of their slots. Main thread only.
class IWebView
{
public:
  IWebView(bool opaque, bool enableDevTools, std::string_view customUrlScheme);
  virtual ~IWebView();

  IWebView(const IWebView&) = delete;
  IWebView& operator=(const IWebView&) = delete;

  // --- Callbacks from the web view
  virtual void OnWebViewReady() {}
  virtual void OnWebViewNavigationStarted() {}
  virtual void OnWebContentLoaded() {}
  virtual void OnWebViewDocumentCommitted() {}
  virtual void OnWebViewNavigationFinished() {}
  virtual void OnWebViewNavigationFailed(const char* /*errorText*/, int /*errorCode*/,
                                         bool /*provisional*/)
  {
  }
  virtual void OnWebViewContentProcessTerminated() {}
  virtual void OnMessageFromWebView(const char* /*jsonText*/) {}
  virtual bool CanNavigateToURL(const char* /*url*/) { return true; }

  // --- Calls on the web view
  // Opens the web view in parent through the window's backend; returns parent.
  HostWindow* OpenWebView(HostWindow* parent, float x, float y, float width, float height,
                          float scale);
  void CloseWebView();
  bool IsWebViewOpen() const { return mBackend != nullptr; }
  void LoadHTML(std::string_view html);
  // Hands the script to the open web view; without one it is dropped.
  virtual void EvaluateJavaScript(std::string_view script);
  void SetWebViewBounds(float x, float y, float width, float height, float scale);
  const WebViewBounds& GetWebViewBounds() const { return mBounds; }

  // The web view is a WKWebView with these user scripts wherever the window offers WebKit
  // (HostWindow::GetWebKitPort); elsewhere it stays the window's own web view. Only while the
  // owner is being built.
  void UseWebKit(std::vector<WebKitUserScript> userScripts);

  bool IsOpaque() const { return mOpaque; }
  bool DevToolsEnabled() const { return mEnableDevTools; }
  const std::string& CustomUrlScheme() const { return mCustomUrlScheme; }

private:
  bool mOpaque;
  bool mEnableDevTools;
  std::string mCustomUrlScheme;
  WebViewBounds mBounds;
  WebViewBackend* mBackend = nullptr;
  bool mUseWebKit = false;
  std::vector<WebKitUserScript> mWebKitUserScripts;
  std::unique_ptr<WebKitWebView> mWebKitView;
};

} // namespace iplug
