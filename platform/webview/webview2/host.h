#pragma once

#include "platform/webview/web_view.h"
#include "platform/webview/webview2/port.h"

#include <array>
#include <memory>

namespace iplug::webview2
{

// The Windows web-view host: opens a WebView2 web view in the host's window in two
// asynchronous steps (environment, then controller), sets it up when the controller exists,
// connects its events to the owner's callbacks and carries the owner's documents and scripts
// to it. No exception leaves a callback from the runtime. Main thread.
class IWebViewImpl final : public WebViewBackend, public std::enable_shared_from_this<IWebViewImpl>
{
public:
  IWebViewImpl(Runtime& runtime, HostWindow& parent) : mRuntime(runtime), mParent(parent) {}
  ~IWebViewImpl();

  void Open(IWebView& owner, const WebViewBounds& bounds) override;
  void Close() override;
  // NavigateToString with the UTF-16 of the document up to its first NUL.
  void LoadHTML(std::string_view html) override;
  void EvaluateJavaScript(std::string_view script) override;
  void SetBounds(const WebViewBounds& bounds) override;

  // The runtime's completion handler for the controller: sets the web view up, then reports
  // it ready to the owner. Always returns kOk.
  HResult OnWebView2ControllerCreated(HResult result, std::shared_ptr<Controller> controller);

private:
  HResult OnEnvironmentCreated(HResult result, std::shared_ptr<Environment> environment);
  void RegisterEventHandlers();
  void OnWebMessageReceived(WebMessageReceivedArgs& args);
  void OnNavigationStarting(NavigationStartingArgs& args);
  void OnNavigationCompleted(NavigationCompletedArgs& args);
  void OnNewWindowRequested(NewWindowRequestedArgs& args);
  void OnDownloadStarting(DownloadStartingArgs& args);
  // A handler that runs the member on this host while it lives, and never lets an exception
  // through.
  template <class Args> Handler<Args> Bind(void (IWebViewImpl::*member)(Args&));

  Runtime& mRuntime;
  HostWindow& mParent;
  IWebView* mOwner = nullptr;
  std::shared_ptr<Environment> mEnvironment;
  std::shared_ptr<Controller> mController;
  std::shared_ptr<CoreWebView> mCoreWebView;
  std::array<EventToken, 5> mTokens{};
  std::array<bool, 5> mRegistered{};
  bool mShowOnLoad = true;
  Rect mBounds;
};

} // namespace iplug::webview2
