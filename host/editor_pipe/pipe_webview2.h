#pragma once

#include "host/editor_pipe/editor_pipe.h"
#include "platform/webview/webview2/port.h"

#include <deque>
#include <functional>
#include <memory>
#include <string_view>

// The pipe's WebView2 runtime, which the window offers: the module's Windows web-view host
// sets its web view up over it. What the host gives the web view leaves as lines:
//   {"script":S}  a script for every document, before the document's own
//   {"load":H}    a document to show (NavigateToString)
//   {"eval":S}    a script to run in the document
//   {"webview":"closed"}  the web view is gone, its document scripts with it
// and the browser's events come in through the calls below, which run the host's handlers.
class PipeWebView2 final : public iplug::webview2::Runtime, public iplug::webview2::SystemServices
{
public:
  explicit PipeWebView2(PipeOutput& output) : mOutput(output) {}
  ~PipeWebView2();

  void CreateEnvironment(iplug::webview2::EnvironmentCompleted completed) override;
  SystemServices& System() override { return *this; }
  // The pipe has no system browser to give addresses to.
  bool IsConnectedToInternet() override { return false; }
  bool OpenInDefaultBrowser(std::u16string_view) override { return false; }

  // Runs the creation steps the runtime has queued, as the window's message loop would.
  void RunCompletions();

  // The browser's events. A page message and a completed navigation go nowhere while no web
  // view listens; a navigation is answered with {"navigation":{"url":U,"cancel":B}}, cancelled
  // when no web view listens.
  void WebMessageReceived(std::string_view json);
  void NavigationStarting(std::string_view url);
  void NavigationCompleted(bool isSuccess);

private:
  class WebView;

  PipeOutput& mOutput;
  std::deque<std::function<void()>> mCompletions;
  std::shared_ptr<WebView> mWebView;
};
