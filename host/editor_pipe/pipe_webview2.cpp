/*
 * Implements the pipe's WebView2 runtime, with one object serving as environment, controller and
 * core web view. Environment and controller creation are queued as completions and run only when
 * RunCompletions is called, so the host's setup unfolds as it would under the window's message
 * loop. Scripts, documents and evaluations the host sends out are written as JSON lines. Browser
 * events coming in run the handlers the host registered on the current web view. Only the most
 * recently created web view is held.
 */
#include "host/editor_pipe/pipe_webview2.h"

#include "platform/utf16.h"

namespace wv2 = iplug::webview2;

// The environment, the controller and its core web view in one: the pipe has a single web
// view at a time, and its settings, background and downloads are the browser's own.
class PipeWebView2::WebView final : public wv2::Environment,
                                    public wv2::Controller,
                                    public wv2::CoreWebView,
                                    public std::enable_shared_from_this<WebView>
{
public:
  // mRuntime is a reference, so a WebView must not be used after its PipeWebView2 is gone.
  explicit WebView(PipeWebView2& runtime) : mRuntime(runtime) {}

  void CreateController(HostWindow&, wv2::ControllerCompleted completed) override
  {
    // The completion captures a shared pointer to this object, which keeps the web view alive
    // until the completion runs, and hands the same object back as the controller.
    mRuntime.mCompletions.push_back([completed, self = shared_from_this()]
                                    { completed(wv2::kOk, self); });
  }

  std::shared_ptr<wv2::CoreWebView> GetCoreWebView() override { return shared_from_this(); }
  void SetIsVisible(bool) override {}
  void SetBounds(wv2::Rect) override {}
  std::shared_ptr<wv2::Controller2> QueryController2() override { return nullptr; }
  void Close() override
  {
    mRuntime.mOutput.Line({{"webview", "closed"}});
    // Only the current web view is dropped, so an older view closing does not cut off a newer one;
    // the "closed" line is written either way.
    if (mRuntime.mWebView.get() == this)
      mRuntime.mWebView.reset();
  }

  std::shared_ptr<wv2::Settings> GetSettings() override { return nullptr; }
  void AddScriptToExecuteOnDocumentCreated(std::u16string_view script) override
  {
    mRuntime.mOutput.Line({{"script", Utf16ToUtf8(script)}});
  }
  wv2::EventToken AddWebMessageReceived(wv2::Handler<wv2::WebMessageReceivedArgs> h) override
  {
    // Each event keeps a single handler, and a second registration replaces the first. Tokens are
    // fixed per event kind, and RemoveEventHandler goes by the event kind alone, ignoring the
    // token.
    message = std::move(h);
    return 1;
  }
  wv2::EventToken AddNavigationStarting(wv2::Handler<wv2::NavigationStartingArgs> h) override
  {
    starting = std::move(h);
    return 2;
  }
  wv2::EventToken AddNavigationCompleted(wv2::Handler<wv2::NavigationCompletedArgs> h) override
  {
    completed = std::move(h);
    return 3;
  }
  wv2::EventToken AddNewWindowRequested(wv2::Handler<wv2::NewWindowRequestedArgs>) override
  {
    // The new-window handler is discarded, so new-window requests reach nothing.
    return 4;
  }
  void RemoveEventHandler(wv2::Event event, wv2::EventToken) override
  {
    if (event == wv2::Event::WebMessageReceived)
      message = nullptr;
    else if (event == wv2::Event::NavigationStarting)
      starting = nullptr;
    else if (event == wv2::Event::NavigationCompleted)
      completed = nullptr;
  }
  std::shared_ptr<wv2::CoreWebView4> QueryCoreWebView4() override { return nullptr; }
  void NavigateToString(std::u16string_view html) override
  {
    mRuntime.mOutput.Line({{"load", Utf16ToUtf8(html)}});
  }
  void ExecuteScript(std::u16string_view script) override
  {
    mRuntime.mOutput.Line({{"eval", Utf16ToUtf8(script)}});
  }

  wv2::Handler<wv2::WebMessageReceivedArgs> message;
  wv2::Handler<wv2::NavigationStartingArgs> starting;
  wv2::Handler<wv2::NavigationCompletedArgs> completed;

private:
  PipeWebView2& mRuntime;
};

PipeWebView2::~PipeWebView2() = default;

void PipeWebView2::CreateEnvironment(wv2::EnvironmentCompleted completed)
{
  // Each call replaces the current web view with a new one.
  mWebView = std::make_shared<WebView>(*this);
  mCompletions.push_back([completed, environment = mWebView] { completed(wv2::kOk, environment); });
}

void PipeWebView2::RunCompletions()
{
  while (!mCompletions.empty())
  {
    // Each completion is removed before it runs, and the loop goes on until the queue is empty, so
    // completions queued while one runs are also run in this call.
    const std::function<void()> completion = std::move(mCompletions.front());
    mCompletions.pop_front();
    completion();
  }
}

void PipeWebView2::WebMessageReceived(std::string_view json)
{
  wv2::WebMessageReceivedArgs args{Utf8ToUtf16(json)};
  if (const auto handler = mWebView ? mWebView->message : nullptr)
    handler(args);
}

void PipeWebView2::NavigationStarting(std::string_view url)
{
  wv2::NavigationStartingArgs args{Utf8ToUtf16(url)};
  // With no web view or no handler the navigation is cancelled. With a handler it starts
  // uncancelled and the handler decides, and the line reports what the handler left in cancel.
  args.cancel = true;
  if (const auto handler = mWebView ? mWebView->starting : nullptr)
  {
    args.cancel = false;
    handler(args);
  }
  mOutput.Line({{"navigation", {{"url", url}, {"cancel", args.cancel}}}});
}

void PipeWebView2::NavigationCompleted(bool isSuccess)
{
  wv2::NavigationCompletedArgs args{isSuccess};
  if (const auto handler = mWebView ? mWebView->completed : nullptr)
    handler(args);
}
