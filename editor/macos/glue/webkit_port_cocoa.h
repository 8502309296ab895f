// Platform file: macOS only, not built on Linux. The WebKit classes behind the WebKit port.
#pragma once

#include "platform/webview/webkit/port.h"

#ifdef __OBJC__
@class NSView;
@class WKWebView;
#else
typedef struct objc_object NSView;
typedef struct objc_object WKWebView;
#endif

// A WebKit port whose web views live in one parent view: the Cocoa helper view, which offers
// one parented to itself through GetWebKitPort, since it is the window the web view opens in.
// It builds the WKWebView as the steps say, keeps the configuration, web view, script-message
// handler, navigation delegate and UI delegate, and releases them when it closes or builds
// again.
class CocoaWebKitPort final : public iplug::WebKitPort
{
public:
  explicit CocoaWebKitPort(NSView* parent);
  ~CocoaWebKitPort();

  void Build(std::span<const iplug::WebKitSetupStep> steps, iplug::WebKitEvents& events) override;
  void EvaluateJavaScript(std::string_view script) override;
  void LoadHTMLString(std::string_view html) override;
  void SetFrame(const iplug::WebViewBounds& frame) override;
  void Close() override;

  WKWebView* WebView() const;

private:
  struct Objects;
  NSView* mParent;
  Objects* mKept;
};
