/*
 * Hosts an editor's web view. OpenWebView picks a backend from the parent window and opens it with
 * the stored bounds. Later calls are forwarded to that backend only while it is open, and
 * CloseWebView detaches it and releases any backend this object made.
 */
#include "platform/webview/web_view.h"

#include "platform/webview/host_window.h"
#include "platform/webview/webkit/web_view.h"
#include "platform/webview/webview2/host.h"

namespace iplug
{

IWebView::IWebView(bool opaque, bool enableDevTools, std::string_view customUrlScheme)
    : mOpaque(opaque), mEnableDevTools(enableDevTools), mCustomUrlScheme(customUrlScheme)
{
}

IWebView::~IWebView()
{
  CloseWebView();
}

HostWindow* IWebView::OpenWebView(HostWindow* parent, float x, float y, float width, float height,
                                  float scale)
{
  // Reopening first closes any earlier backend; the bounds are kept even when parent is null.
  CloseWebView();
  mBounds = {x, y, width, height, scale};
  if (!parent)
    return nullptr;
  if (webview2::Runtime* runtime = parent->GetWebView2Runtime())
  {
    // Held through shared_ptr because the WebView2 host hands out weak references to itself.
    mOwnBackend = std::make_shared<webview2::IWebViewImpl>(*runtime, *parent);
    mBackend = mOwnBackend.get();
  }
  else if (WebKitPort* webKit = mUseWebKit ? parent->GetWebKitPort() : nullptr)
  {
    mOwnBackend = std::make_shared<WebKitWebView>(*webKit, mWebKitUserScripts);
    mBackend = mOwnBackend.get();
  }
  else
    mBackend = parent->GetWebViewBackend();
  if (mBackend)
    mBackend->Open(*this, mBounds);
  return parent;
}

void IWebView::CloseWebView()
{
  WebViewBackend* backend = mBackend;
  // Cleared before Close, so the web view already counts as closed while the backend shuts down.
  mBackend = nullptr;
  if (backend)
    backend->Close();
  mOwnBackend.reset();
}

void IWebView::UseWebKit(std::vector<WebKitUserScript> userScripts)
{
  mUseWebKit = true;
  mWebKitUserScripts = std::move(userScripts);
}

void IWebView::LoadHTML(std::string_view html)
{
  if (mBackend)
    mBackend->LoadHTML(html);
}

void IWebView::EvaluateJavaScript(std::string_view script)
{
  if (mBackend)
    mBackend->EvaluateJavaScript(script);
}

void IWebView::SetWebViewBounds(float x, float y, float width, float height, float scale)
{
  mBounds = {x, y, width, height, scale};
  if (mBackend)
    mBackend->SetBounds(mBounds);
}

} // namespace iplug
