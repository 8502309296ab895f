/*
 * Drives a WKWebView through a WebKit port. Open turns the owner's settings, the bounds and the
 * user scripts into setup steps, has the port carry them out with this object as the event
 * receiver, then reports readiness. Port events become the owner's callbacks only while an owner
 * is set, and exceptions are kept away from WebKit.
 */
#include "platform/webview/webkit/web_view.h"

#include <string>

namespace iplug
{
namespace
{

using Action = WebKitSetupStep::Action;

// Sets only the action, name and flag; every other field keeps its default.
WebKitSetupStep Step(Action action, std::string_view name = {}, bool flag = false)
{
  WebKitSetupStep step{};
  step.action = action;
  step.name = name;
  step.flag = flag;
  return step;
}

} // namespace

std::vector<WebKitSetupStep> WebKitSetupSteps(const IWebView& settings, const WebViewBounds& frame,
                                              std::span<const WebKitUserScript> userScripts)
{
  std::vector<WebKitSetupStep> steps;
  // Order matters: the configuration exists before flags, the handler and preferences go on it,
  // and user scripts are added before the web view is created from it.
  steps.push_back(Step(Action::kCreateConfiguration));
  steps.push_back(Step(Action::kSetConfigurationFlag, "allowUniversalAccessFromFileURLs", true));
  steps.push_back(Step(Action::kAddScriptMessageHandler, kWebKitMessageChannel));
  if (settings.DevToolsEnabled())
    steps.push_back(Step(Action::kSetPreference, "developerExtrasEnabled", true));
  steps.push_back(Step(Action::kSetPreference, "DOMPasteAllowed", true));
  steps.push_back(Step(Action::kSetPreference, "javaScriptCanAccessClipboard", true));
  steps.push_back(Step(Action::kApplyPreferences));
  // No scheme handler is set when the owner has no custom scheme.
  if (!settings.CustomUrlScheme().empty())
    steps.push_back(Step(Action::kSetURLSchemeHandler, settings.CustomUrlScheme()));
  for (const WebKitUserScript& script : userScripts)
  {
    WebKitSetupStep step = Step(Action::kAddUserScript);
    step.script = script;
    step.mainFrameOnly = true;
    steps.push_back(std::move(step));
  }
  WebKitSetupStep create = Step(Action::kCreateWebView);
  create.frame = frame;
  steps.push_back(std::move(create));
  // Only a non-opaque owner turns background drawing off, while magnification is always off.
  if (!settings.IsOpaque())
    steps.push_back(Step(Action::kSetDrawsBackground, {}, false));
  steps.push_back(Step(Action::kSetAllowsMagnification, {}, false));
  steps.push_back(Step(Action::kAttachDelegates));
  // Keeping the objects comes last, once everything is built.
  steps.push_back(Step(Action::kKeepObjects));
  return steps;
}

WebKitWebView::WebKitWebView(WebKitPort& port, std::span<const WebKitUserScript> userScripts)
    : mPort(port), mUserScripts(userScripts)
{
}

void WebKitWebView::Open(IWebView& owner, const WebViewBounds& bounds)
{
  const std::vector<WebKitSetupStep> steps = WebKitSetupSteps(owner, bounds, mUserScripts);
  mPort.Build(steps, *this);
  // The owner is set only after Build, so any event raised during the build reaches no one.
  mOwner = &owner;
  owner.OnWebViewReady();
}

void WebKitWebView::Close()
{
  // The owner is cleared before the port closes, so events arriving during or after the close are
  // dropped.
  mOwner = nullptr;
  mPort.Close();
}

void WebKitWebView::LoadHTML(std::string_view html)
{
  mPort.LoadHTMLString(html);
}

void WebKitWebView::EvaluateJavaScript(std::string_view script)
{
  mPort.EvaluateJavaScript(script);
}

void WebKitWebView::SetBounds(const WebViewBounds& bounds)
{
  mPort.SetFrame(bounds);
}

template <typename Call> void WebKitWebView::Notify(Call call)
{
  if (!mOwner)
    return;
  try
  {
    call(*mOwner);
  }
  catch (...)
  {
  }
}

bool WebKitWebView::DecidePolicyForNavigation(std::string_view url)
{
  // Starts as refused, so the navigation is denied when there is no owner or the owner throws.
  bool allowed = false;
  Notify([&](IWebView& owner) { allowed = owner.CanNavigateToURL(std::string(url).c_str()); });
  return allowed;
}

void WebKitWebView::DidReceiveScriptMessage(std::string_view channel, std::string_view body)
{
  // Posts on any other channel are ignored.
  if (channel != kWebKitMessageChannel)
    return;
  // Copied into a std::string to give the owner a NUL-terminated text.
  Notify([body](IWebView& owner) { owner.OnMessageFromWebView(std::string(body).c_str()); });
}

void WebKitWebView::DidStartProvisionalNavigation(bool fromCurrentDelegate)
{
  // Events from a delegate that is no longer the web view's are dropped.
  if (fromCurrentDelegate)
    Notify([](IWebView& owner) { owner.OnWebViewNavigationStarted(); });
}

void WebKitWebView::DidCommitNavigation()
{
  Notify([](IWebView& owner) { owner.OnWebViewDocumentCommitted(); });
}

void WebKitWebView::DidFinishNavigation()
{
  Notify([](IWebView& owner) { owner.OnWebViewNavigationFinished(); });
}

void WebKitWebView::ReportFailure(const WebKitError& error, bool provisional)
{
  // The code travels as a 32-bit integer, as NSInteger codes of WebKit's domains fit one.
  const int code = static_cast<int>(error.code);
  Notify([&](IWebView& owner)
         { owner.OnWebViewNavigationFailed(error.domain, code, provisional); });
}

void WebKitWebView::DidFailProvisionalNavigation(const WebKitError& error)
{
  ReportFailure(error, true);
}

void WebKitWebView::DidFailNavigation(const WebKitError& error)
{
  ReportFailure(error, false);
}

void WebKitWebView::WebContentProcessDidTerminate()
{
  Notify([](IWebView& owner) { owner.OnWebViewContentProcessTerminated(); });
}

} // namespace iplug
