#pragma once

#include "platform/webview/webkit/port.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HostWindow;

namespace iplug
{

class IWebView;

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
  // The file a download of fileName goes to; left empty, the download is refused.
  virtual void OnGetLocalDownloadPathForFile(const char* /*fileName*/, std::string& /*localPath*/)
  {
  }

  // --- Calls on the web view
  // Opens the web view in parent: a WebView2 web view when the window offers that runtime, a
  // WKWebView when the window offers WebKit and UseWebKit chose it, else the window's backend;
  // returns parent.
  HostWindow* OpenWebView(HostWindow* parent, float x, float y, float width, float height,
                          float scale);
  void CloseWebView();
  bool IsWebViewOpen() const { return mBackend != nullptr; }
  virtual void LoadHTML(std::string_view html);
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

  // Scripts that a WebView2 web view runs in every document before the document's own, in
  // order. The texts must outlive the web view.
  void SetWebView2DocumentScripts(std::vector<std::string_view> scripts)
  {
    mWebView2DocumentScripts = std::move(scripts);
  }
  const std::vector<std::string_view>& WebView2DocumentScripts() const
  {
    return mWebView2DocumentScripts;
  }

private:
  bool mOpaque;
  bool mEnableDevTools;
  std::string mCustomUrlScheme;
  WebViewBounds mBounds;
  std::vector<std::string_view> mWebView2DocumentScripts;
  WebViewBackend* mBackend = nullptr;
  bool mUseWebKit = false;
  std::vector<WebKitUserScript> mWebKitUserScripts;
  // The backend this web view made itself, when it is not the window's.
  std::shared_ptr<WebViewBackend> mOwnBackend;
};

} // namespace iplug
