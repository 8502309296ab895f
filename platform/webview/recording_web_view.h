#pragma once

#include "platform/webview/host_window.h"
#include "platform/webview/web_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{

// A web view that keeps what it is given, for tests: the documents, the scripts and the bounds.
// Tests fire the owner's callbacks themselves (Owner()).
class RecordingWebView final : public WebViewBackend
{
public:
  void Open(IWebView& owner, const WebViewBounds& bounds) override;
  void Close() override;
  void LoadHTML(std::string_view html) override { documents.emplace_back(html); }
  void EvaluateJavaScript(std::string_view script) override { scripts.emplace_back(script); }
  void SetBounds(const WebViewBounds& bounds) override { openBounds = bounds; }

  // The web view's owner while it is open, else null.
  IWebView* Owner() const { return mOwner; }

  int opens = 0;
  int closes = 0;
  WebViewBounds openBounds;
  std::vector<std::string> documents;
  std::vector<std::string> scripts;

private:
  IWebView* mOwner = nullptr;
};

// A host window for tests: its DPI, an optional root owner, the messages posted to it, its
// last size and the web view its editors open on.
class RecordingHostWindow final : public HostWindow
{
public:
  struct Posted
  {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };

  explicit RecordingHostWindow(WebViewBackend* backend, unsigned dpi = 96,
                               HostWindow* rootOwner = nullptr)
      : mBackend(backend), mDpi(dpi), mRootOwner(rootOwner)
  {
  }

  unsigned GetDpi() override { return mDpi; }
  HostWindow* GetRootOwner() override { return mRootOwner; }
  bool PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
  {
    posted.push_back({message, wParam, lParam});
    return true;
  }
  void Resize(int width, int height) override { sizes.push_back({width, height}); }
  WebViewBackend* GetWebViewBackend() override { return mBackend; }
  webview2::Runtime* GetWebView2Runtime() override { return mWebView2; }
  // From now on the window offers this WebView2 runtime (null: none).
  void OfferWebView2(webview2::Runtime* runtime) { mWebView2 = runtime; }

  std::vector<Posted> posted;
  std::vector<std::pair<int, int>> sizes;

private:
  WebViewBackend* mBackend;
  unsigned mDpi;
  HostWindow* mRootOwner;
  webview2::Runtime* mWebView2 = nullptr;
};

} // namespace iplug
