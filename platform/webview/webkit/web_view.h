#pragma once

#include "platform/webview/web_view.h"
#include "platform/webview/webkit/port.h"

#include <span>
#include <string_view>
#include <vector>

namespace iplug
{

// The one channel the page posts its messages on.
inline constexpr std::string_view kWebKitMessageChannel = "callback";

// The creation of a WKWebView for an owner with these settings (opaque, developer extras,
// custom scheme), frame and user scripts, as the steps a WebKit port carries out.
std::vector<WebKitSetupStep> WebKitSetupSteps(const IWebView& settings, const WebViewBounds& frame,
                                              std::span<const WebKitUserScript> userScripts);

// The macOS web view: builds a WKWebView through a window's WebKit port, lets it navigate where
// its owner agrees, hands its owner the page's messages on the "callback" channel and every
// stage of loading. A finished navigation
// is only reported as such: the page counts as loaded when it says so itself. Main thread.
class WebKitWebView final : public WebViewBackend, private WebKitEvents
{
public:
  WebKitWebView(WebKitPort& port, std::span<const WebKitUserScript> userScripts);

  // Builds the web view, then tells the owner it is ready.
  void Open(IWebView& owner, const WebViewBounds& bounds) override;
  void Close() override;
  void LoadHTML(std::string_view html) override;
  void EvaluateJavaScript(std::string_view script) override;
  void SetBounds(const WebViewBounds& bounds) override;

private:
  bool DecidePolicyForNavigation(std::string_view url) override;
  void DidReceiveScriptMessage(std::string_view channel, std::string_view body) override;
  void DidStartProvisionalNavigation(bool fromCurrentDelegate) override;
  void DidCommitNavigation() override;
  void DidFinishNavigation() override;
  void DidFailProvisionalNavigation(const WebKitError& error) override;
  void DidFailNavigation(const WebKitError& error) override;
  void WebContentProcessDidTerminate() override;

  // Runs a callback of the open web view's owner; nothing it raises reaches WebKit.
  template <typename Call> void Notify(Call call);
  void ReportFailure(const WebKitError& error, bool provisional);

  WebKitPort& mPort;
  std::span<const WebKitUserScript> mUserScripts;
  IWebView* mOwner = nullptr;
};

} // namespace iplug
