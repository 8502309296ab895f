/*
 * Hosts a WebView2 web view for an IWebView owner in three asynchronous stages. Open stores the
 * owner and device-pixel bounds and requests an environment; the environment then creates a
 * controller; and OnWebView2ControllerCreated configures it, registers handlers, sizes it and
 * reports readiness. Callbacks and handlers hold weak references and check mOwner, so they do
 * nothing once the host is destroyed or closed. Close removes the handlers marked in mRegistered
 * and closes the controller.
 */
#include "platform/webview/webview2/host.h"

#include "platform/utf16.h"

#include <cmath>

namespace iplug::webview2
{
namespace
{

// The events Close unregisters; each is removed only if its registration was recorded.
constexpr Event kEvents[] = {Event::WebMessageReceived, Event::NavigationStarting,
                             Event::NavigationCompleted, Event::NewWindowRequested,
                             Event::DownloadStarting};

std::size_t Slot(Event event)
{
  return static_cast<std::size_t>(event);
}

// Truncates toward zero, and NaN or infinity becomes 0, so 10.7 gives 10.
std::int32_t DevicePixels(float value)
{
  return std::isfinite(value) ? static_cast<std::int32_t>(value) : 0;
}

Rect DeviceRect(const WebViewBounds& bounds)
{
  // Corners in device pixels: x 10, width 100 and scale 1.5 give left 15 and right (10 + 100) *
  // 1.5 = 165.
  return {DevicePixels(bounds.x * bounds.scale), DevicePixels(bounds.y * bounds.scale),
          DevicePixels((bounds.x + bounds.width) * bounds.scale),
          DevicePixels((bounds.y + bounds.height) * bounds.scale)};
}

// Whether the address is one the default browser should be given: http or https only.
bool IsWebAddress(std::string_view url)
{
  const auto hasScheme = [url](std::string_view scheme)
  {
    // The scheme must be followed at once by ':', and the size check keeps that index inside url.
    // OR-ing in 0x20 lowercases ASCII letters, so HTTP: matches. For https: the http test fails at
    // the 's', and the https test then matches.
    if (url.size() <= scheme.size() || url[scheme.size()] != ':')
      return false;
    for (std::size_t k = 0; k < scheme.size(); ++k)
      if ((url[k] | 0x20) != scheme[k])
        return false;
    return true;
  };
  return hasScheme("http") || hasScheme("https");
}

} // namespace

IWebViewImpl::~IWebViewImpl()
{
  Close();
}

void IWebViewImpl::Open(IWebView& owner, const WebViewBounds& bounds)
{
  mOwner = &owner;
  mBounds = DeviceRect(bounds);
  // If the host is destroyed before the environment arrives, the callback returns kOk without
  // touching it.
  std::weak_ptr<IWebViewImpl> self = weak_from_this();
  mRuntime.CreateEnvironment(
      [self](HResult result, std::shared_ptr<Environment> environment)
      {
        const auto host = self.lock();
        return host ? host->OnEnvironmentCreated(result, std::move(environment)) : kOk;
      });
}

HResult IWebViewImpl::OnEnvironmentCreated(HResult, std::shared_ptr<Environment> environment)
{
  try
  {
    // The result code is ignored; a missing environment, or a close in the meantime, ends setup
    // here.
    if (!environment || !mOwner)
      return kOk;
    mEnvironment = std::move(environment);
    std::weak_ptr<IWebViewImpl> self = weak_from_this();
    mEnvironment->CreateController(mParent,
                                   [self](HResult result, std::shared_ptr<Controller> controller)
                                   {
                                     if (const auto host = self.lock())
                                       return host->OnWebView2ControllerCreated(
                                           result, std::move(controller));
                                     // The window closed meanwhile: the late web view goes away at
                                     // once.
                                     try
                                     {
                                       if (controller)
                                         controller->Close();
                                     }
                                     catch (...)
                                     {
                                     }
                                     return kOk;
                                   });
  }
  catch (...)
  {
  }
  return kOk;
}

HResult IWebViewImpl::OnWebView2ControllerCreated(HResult, std::shared_ptr<Controller> controller)
{
  try
  {
    if (!mOwner)
      return kOk;
    // A null controller leaves the members as they were, and setup stops if there is no core web
    // view.
    if (controller)
    {
      mController = std::move(controller);
      mCoreWebView = mController->GetCoreWebView();
    }
    if (!mCoreWebView)
      return kOk;

    mController->SetIsVisible(mShowOnLoad);

    if (const std::shared_ptr<Settings> settings = mCoreWebView->GetSettings())
    {
      settings->SetIsScriptEnabled(true);
      settings->SetAreDefaultScriptDialogsEnabled(true);
      settings->SetIsWebMessageEnabled(true);
      settings->SetAreDefaultContextMenusEnabled(mOwner->DevToolsEnabled());
      settings->SetAreDevToolsEnabled(mOwner->DevToolsEnabled());
    }

    for (std::string_view script : mOwner->WebView2DocumentScripts())
      mCoreWebView->AddScriptToExecuteOnDocumentCreated(Utf8ToUtf16(script));

    // Handlers are registered before OnWebViewReady, so events the owner triggers from that
    // callback are not missed.
    RegisterEventHandlers();

    // A runtime without the second revision keeps its own background.
    if (!mOwner->IsOpaque())
      if (const std::shared_ptr<Controller2> controller2 = mController->QueryController2())
        controller2->SetDefaultBackgroundColor(Color{0, 0, 0, 0});

    // SetBounds may have updated mBounds while creation was pending, so the latest value is
    // applied here.
    mController->SetBounds(mBounds);
    mOwner->OnWebViewReady();
  }
  catch (...)
  {
  }
  return kOk;
}

template <class Args> Handler<Args> IWebViewImpl::Bind(void (IWebViewImpl::*member)(Args&))
{
  // Each handler swallows exceptions and leaves a destroyed host alone.
  return [self = weak_from_this(), member](Args& args)
  {
    try
    {
      if (const auto host = self.lock())
        ((*host).*member)(args);
    }
    catch (...)
    {
    }
  };
}

void IWebViewImpl::RegisterEventHandlers()
{
  const auto keep = [this](Event event, EventToken token)
  {
    mTokens[Slot(event)] = token;
    mRegistered[Slot(event)] = true;
  };
  keep(Event::WebMessageReceived,
       mCoreWebView->AddWebMessageReceived(Bind(&IWebViewImpl::OnWebMessageReceived)));
  keep(Event::NavigationStarting,
       mCoreWebView->AddNavigationStarting(Bind(&IWebViewImpl::OnNavigationStarting)));
  keep(Event::NavigationCompleted,
       mCoreWebView->AddNavigationCompleted(Bind(&IWebViewImpl::OnNavigationCompleted)));
  keep(Event::NewWindowRequested,
       mCoreWebView->AddNewWindowRequested(Bind(&IWebViewImpl::OnNewWindowRequested)));
  // The download handler is added only when the core web view offers the fourth revision;
  // otherwise its slot stays unregistered.
  if (const std::shared_ptr<CoreWebView4> webView4 = mCoreWebView->QueryCoreWebView4())
    keep(Event::DownloadStarting,
         webView4->AddDownloadStarting(Bind(&IWebViewImpl::OnDownloadStarting)));
}

void IWebViewImpl::OnWebMessageReceived(WebMessageReceivedArgs& args)
{
  if (mOwner)
    mOwner->OnMessageFromWebView(Utf16ToUtf8(args.json).c_str());
}

void IWebViewImpl::OnNavigationStarting(NavigationStartingArgs& args)
{
  // Refused unless the owner says yes: an owner that fails to answer refuses too.
  args.cancel = true;
  if (mOwner && mOwner->CanNavigateToURL(Utf16ToUtf8(args.uri).c_str()))
    args.cancel = false;
}

void IWebViewImpl::OnNavigationCompleted(NavigationCompletedArgs& args)
{
  // Only a successful navigation reaches the owner; failures are not reported here.
  if (args.isSuccess && mOwner)
    mOwner->OnWebContentLoaded();
}

void IWebViewImpl::OnNewWindowRequested(NewWindowRequestedArgs& args)
{
  // Nothing ever opens inside the editor's web view; web addresses go to the browser.
  args.handled = true;
  SystemServices& system = mRuntime.System();
  // Other schemes, and any address while not connected, are dropped; either way the request stays
  // handled.
  if (IsWebAddress(Utf16ToUtf8(args.uri)) && system.IsConnectedToInternet())
    system.OpenInDefaultBrowser(args.uri);
}

void IWebViewImpl::OnDownloadStarting(DownloadStartingArgs& args)
{
  // Refused by default; the download goes ahead only with a path from the owner, which replaces
  // the suggested one.
  args.handled = true;
  args.cancel = true;
  if (!mOwner)
    return;
  std::string localPath;
  mOwner->OnGetLocalDownloadPathForFile(Utf16ToUtf8(args.resultFilePath).c_str(), localPath);
  if (localPath.empty())
    return;
  args.resultFilePath = Utf8ToUtf16(localPath);
  args.cancel = false;
}

void IWebViewImpl::Close()
{
  // The owner is cleared first, so callbacks still pending after this point do nothing.
  mOwner = nullptr;
  // The pointers are moved out, so the members are already null even if unregistering throws.
  const std::shared_ptr<Controller> controller = std::move(mController);
  const std::shared_ptr<CoreWebView> webView = std::move(mCoreWebView);
  mEnvironment.reset();
  try
  {
    if (webView)
      for (Event event : kEvents)
        if (mRegistered[Slot(event)])
          webView->RemoveEventHandler(event, mTokens[Slot(event)]);
    if (controller)
      controller->Close();
  }
  catch (...)
  {
  }
  // Reset even after an exception, so a later open starts with no recorded handlers.
  mRegistered.fill(false);
}

void IWebViewImpl::LoadHTML(std::string_view html)
{
  if (mCoreWebView)
    mCoreWebView->NavigateToString(Utf8ToUtf16(html.substr(0, html.find('\0'))));
}

void IWebViewImpl::EvaluateJavaScript(std::string_view script)
{
  if (mCoreWebView)
    mCoreWebView->ExecuteScript(Utf8ToUtf16(script));
}

void IWebViewImpl::SetBounds(const WebViewBounds& bounds)
{
  // Stored even before the controller exists, so it can be applied once the controller does.
  mBounds = DeviceRect(bounds);
  if (mController)
    mController->SetBounds(mBounds);
}

} // namespace iplug::webview2
