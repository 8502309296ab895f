#pragma once

#include "platform/webview/bounds.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace iplug
{

// When WebKit runs a user script in a document.
enum class WebKitInjectionTime
{
  kDocumentStart,
  kDocumentEnd,
};

struct WebKitUserScript
{
  std::string source;
  WebKitInjectionTime time = WebKitInjectionTime::kDocumentStart;

  bool operator==(const WebKitUserScript&) const = default;
};

// One step of a web view's creation, in the order the port carries them out.
struct WebKitSetupStep
{
  enum class Action
  {
    // A configuration, a preferences object and a user-content controller; the controller is
    // given to the configuration.
    kCreateConfiguration,
    kSetConfigurationFlag,    // name = the configuration's key, flag = its value
    kAddScriptMessageHandler, // name = the channel the page posts on
    kSetPreference,           // name = the preference's key, flag = its value
    kApplyPreferences,        // the preferences are given to the configuration
    kSetURLSchemeHandler,     // name = the scheme; the message handler serves it
    kAddUserScript,           // script, injected in the main frame only when mainFrameOnly
    kCreateWebView,           // frame, with the configuration
    kSetDrawsBackground,      // flag
    kSetAllowsMagnification,  // flag
    kAttachDelegates,         // a navigation delegate and a UI delegate for the web view
    kKeepObjects,             // the new objects replace (and release) those kept before
  };

  Action action;
  std::string name;
  bool flag = false;
  WebKitUserScript script;
  bool mainFrameOnly = false;
  WebViewBounds frame;

  bool operator==(const WebKitSetupStep&) const = default;
};

// An error that WebKit reports with a failed navigation. domain is null when it has none.
struct WebKitError
{
  const char* domain = nullptr;
  std::int64_t code = 0;
};

// What the web view's script-message handler and navigation delegate report, on the main
// thread.
class WebKitEvents
{
public:
  // webView:decidePolicyForNavigationAction:decisionHandler: for a navigation of the main
  // frame to url; true allows it.
  virtual bool DecidePolicyForNavigation(std::string_view url) = 0;
  // A message the page posted on a channel; body as UTF-8 JSON text.
  virtual void DidReceiveScriptMessage(std::string_view channel, std::string_view body) = 0;
  // fromCurrentDelegate: the web view's navigation delegate is the object that was told.
  virtual void DidStartProvisionalNavigation(bool fromCurrentDelegate) = 0;
  virtual void DidCommitNavigation() = 0;
  virtual void DidFinishNavigation() = 0;
  virtual void DidFailProvisionalNavigation(const WebKitError& error) = 0;
  virtual void DidFailNavigation(const WebKitError& error) = 0;
  virtual void WebContentProcessDidTerminate() = 0;

protected:
  ~WebKitEvents() = default;
};

// The WebKit classes as the macOS web view drives them: a host window that can show a WKWebView
// offers one (HostWindow::GetWebKitPort). Main thread.
class WebKitPort
{
public:
  // Carries out the steps in order; the new web view reports to events until it is closed or
  // replaced by the next build.
  virtual void Build(std::span<const WebKitSetupStep> steps, WebKitEvents& events) = 0;
  // evaluateJavaScript:completionHandler: without a completion handler.
  virtual void EvaluateJavaScript(std::string_view script) = 0;
  // loadHTMLString:baseURL: without a base URL.
  virtual void LoadHTMLString(std::string_view html) = 0;
  virtual void SetFrame(const WebViewBounds& frame) = 0;
  // Removes the web view and releases every object the build kept.
  virtual void Close() = 0;

protected:
  ~WebKitPort() = default;
};

} // namespace iplug
