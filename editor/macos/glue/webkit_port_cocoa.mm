// Platform file: macOS only, not built on Linux. Compiled with ARC.
#import <WebKit/WebKit.h>

#include "editor/macos/glue/webkit_port_cocoa.h"
#include "platform/webview/webkit/web_view.h"

#include <string>

namespace
{
NSString* ToNSString(std::string_view text)
{
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}
} // namespace

// Receives the page's messages; with a custom scheme it also serves that scheme (nothing to
// serve for this plug-in, which sets none).
@interface IPlugScriptMessageHandler_vBrimelStavemark_aax
    : NSObject <WKScriptMessageHandler, WKURLSchemeHandler>
@property(nonatomic, assign) iplug::WebKitEvents* events;
@end

@implementation IPlugScriptMessageHandler_vBrimelStavemark_aax
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
{
  // NaN, infinities, dates and the like would make the conversion raise: such a body is
  // dropped.
  if (!self.events || ![NSJSONSerialization isValidJSONObject:message.body])
    return;
  NSData* json = [NSJSONSerialization dataWithJSONObject:message.body options:0 error:nil];
  if (!json)
    return;
  self.events->DidReceiveScriptMessage(
      std::string_view(message.name.UTF8String),
      std::string_view(static_cast<const char*>(json.bytes), json.length));
}
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task
{
  [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                             code:NSURLErrorResourceUnavailable
                                         userInfo:nil]];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task
{
}
@end

// The web view; hit testing, context menu, interaction switch and keys stay WebKit's.
@interface IPlugWkWebView_vBrimelStavemark_aax : WKWebView
@end
@implementation IPlugWkWebView_vBrimelStavemark_aax
@end

@interface IPlugWkWebViewDelegate_vBrimelStavemark_aax : NSObject <WKNavigationDelegate>
@property(nonatomic, assign) iplug::WebKitEvents* events;
@end

@implementation IPlugWkWebViewDelegate_vBrimelStavemark_aax
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler
{
  const bool mainFrame = action.targetFrame == nil || action.targetFrame.isMainFrame;
  const bool allowed =
      !mainFrame || (self.events && self.events->DecidePolicyForNavigation(
                                        action.request.URL.absoluteString.UTF8String ?: ""));
  decisionHandler(allowed ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation
{
  if (self.events)
    self.events->DidStartProvisionalNavigation(webView.navigationDelegate == self);
}
- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation
{
  if (self.events)
    self.events->DidCommitNavigation();
}
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation
{
  if (self.events)
    self.events->DidFinishNavigation();
}
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error
{
  if (self.events)
    self.events->DidFailProvisionalNavigation({error.domain.UTF8String, error.code});
}
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error
{
  if (self.events)
    self.events->DidFailNavigation({error.domain.UTF8String, error.code});
}
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView
{
  if (self.events)
    self.events->WebContentProcessDidTerminate();
}
@end

// File open panels and new windows keep WebKit's behaviour.
@interface IPlugWkWebViewUIDelegate_vBrimelStavemark_aax : NSObject <WKUIDelegate>
@end
@implementation IPlugWkWebViewUIDelegate_vBrimelStavemark_aax
@end

struct CocoaWebKitPort::Objects
{
  WKWebViewConfiguration* configuration = nil;
  WKWebView* webView = nil;
  IPlugScriptMessageHandler_vBrimelStavemark_aax* messageHandler = nil;
  IPlugWkWebViewDelegate_vBrimelStavemark_aax* navigationDelegate = nil;
  IPlugWkWebViewUIDelegate_vBrimelStavemark_aax* uiDelegate = nil;
};

CocoaWebKitPort::CocoaWebKitPort(NSView* parent) : mParent(parent), mKept(new Objects) {}

CocoaWebKitPort::~CocoaWebKitPort()
{
  Close();
  delete mKept;
}

void CocoaWebKitPort::Build(std::span<const iplug::WebKitSetupStep> steps,
                            iplug::WebKitEvents& events)
{
  using Action = iplug::WebKitSetupStep::Action;
  Objects made;
  WKPreferences* preferences = nil;
  WKUserContentController* controller = nil;
  for (const iplug::WebKitSetupStep& step : steps)
  {
    switch (step.action)
    {
    case Action::kCreateConfiguration:
      made.configuration = [[WKWebViewConfiguration alloc] init];
      preferences = [[WKPreferences alloc] init];
      controller = [[WKUserContentController alloc] init];
      made.configuration.userContentController = controller;
      break;
    case Action::kSetConfigurationFlag:
      [made.configuration setValue:@(step.flag) forKey:ToNSString(step.name)];
      break;
    case Action::kAddScriptMessageHandler:
      made.messageHandler = [[IPlugScriptMessageHandler_vBrimelStavemark_aax alloc] init];
      made.messageHandler.events = &events;
      [controller addScriptMessageHandler:made.messageHandler name:ToNSString(step.name)];
      break;
    case Action::kSetPreference:
      [preferences setValue:@(step.flag) forKey:ToNSString(step.name)];
      break;
    case Action::kApplyPreferences:
      made.configuration.preferences = preferences;
      break;
    case Action::kSetURLSchemeHandler:
      [made.configuration setURLSchemeHandler:made.messageHandler
                                 forURLScheme:ToNSString(step.name)];
      break;
    case Action::kAddUserScript:
    {
      const WKUserScriptInjectionTime time =
          step.script.time == iplug::WebKitInjectionTime::kDocumentEnd
              ? WKUserScriptInjectionTimeAtDocumentEnd
              : WKUserScriptInjectionTimeAtDocumentStart;
      WKUserScript* script = [[WKUserScript alloc] initWithSource:ToNSString(step.script.source)
                                                    injectionTime:time
                                                 forMainFrameOnly:step.mainFrameOnly];
      [controller addUserScript:script];
      break;
    }
    case Action::kCreateWebView:
      made.webView = [[IPlugWkWebView_vBrimelStavemark_aax alloc]
          initWithFrame:NSMakeRect(step.frame.x, step.frame.y, step.frame.width,
                                   step.frame.height)
          configuration:made.configuration];
      break;
    case Action::kSetDrawsBackground:
      [made.webView setValue:@(step.flag) forKey:@"drawsBackground"];
      break;
    case Action::kSetAllowsMagnification:
      made.webView.allowsMagnification = step.flag;
      break;
    case Action::kAttachDelegates:
      made.navigationDelegate = [[IPlugWkWebViewDelegate_vBrimelStavemark_aax alloc] init];
      made.navigationDelegate.events = &events;
      made.uiDelegate = [[IPlugWkWebViewUIDelegate_vBrimelStavemark_aax alloc] init];
      made.webView.navigationDelegate = made.navigationDelegate;
      made.webView.UIDelegate = made.uiDelegate;
      break;
    case Action::kKeepObjects:
      Close();
      *mKept = made;
      break;
    }
  }
  // The editor's helper view adds the web view as its first subview.
  [mParent addSubview:mKept->webView positioned:NSWindowBelow relativeTo:nil];
}

void CocoaWebKitPort::EvaluateJavaScript(std::string_view script)
{
  [mKept->webView evaluateJavaScript:ToNSString(script) completionHandler:nil];
}

void CocoaWebKitPort::LoadHTMLString(std::string_view html)
{
  [mKept->webView loadHTMLString:ToNSString(html) baseURL:nil];
}

void CocoaWebKitPort::SetFrame(const iplug::WebViewBounds& frame)
{
  mKept->webView.frame = NSMakeRect(frame.x, frame.y, frame.width, frame.height);
}

void CocoaWebKitPort::Close()
{
  mKept->messageHandler.events = nullptr;
  mKept->navigationDelegate.events = nullptr;
  WKUserContentController* controller = mKept->configuration.userContentController;
  [controller removeAllUserScripts];
  [controller removeScriptMessageHandlerForName:ToNSString(iplug::kWebKitMessageChannel)];
  mKept->webView.navigationDelegate = nil;
  mKept->webView.UIDelegate = nil;
  [mKept->webView removeFromSuperview];
  *mKept = Objects{};
}

WKWebView* CocoaWebKitPort::WebView() const
{
  return mKept->webView;
}
