/*
 * Implements the test runtime. One Objects instance per environment plays every WebView2 role, and
 * each call on it appends a line of text to calls. Handlers sit in one slot per event, and
 * creation completions wait in a queue. CreateEnvironment and CreateController only queue their
 * completions; RunCompletions calls them in order, so a test steps through the host's two
 * asynchronous steps one at a time. The fire methods pass fresh arguments to the handler in the
 * slot and hand back what it wrote.
 */
#include "platform/webview/webview2/recording_port.h"

#include "platform/utf16.h"

namespace iplug::webview2
{
namespace
{

std::string Flag(bool value)
{
  return value ? "true" : "false";
}

// Args is taken by value, so the handler edits a copy that is then returned; with an empty slot
// the arguments come back as built, so cancel and handled stay false.
template <class Args> Args Fire(const Handler<Args>& handler, Args args)
{
  if (handler)
    handler(args);
  return args;
}

} // namespace

// The environment, controller, core web view, settings and revisions in one object: every
// call lands in the runtime's record.
class RecordingWebView2::Objects final : public Environment,
                                         public Controller,
                                         public Controller2,
                                         public CoreWebView,
                                         public CoreWebView4,
                                         public Settings,
                                         public std::enable_shared_from_this<Objects>
{
public:
  // Holds the runtime by reference; the runtime must outlive every Objects it hands out, since
  // each call writes into it.
  explicit Objects(RecordingWebView2& runtime) : mRuntime(runtime) {}

  void CreateController(HostWindow&, ControllerCompleted completed) override
  {
    Call("environment.CreateController");
    std::shared_ptr<Controller> controller;
    // With createsController set, the controller is this same object, which is why GetCoreWebView
    // and GetSettings also return this; with it unset, the completion carries null, still with
    // status 0.
    if (mRuntime.options.createsController)
      controller = shared_from_this();
    // Captures completed and controller by value so the queued call stays valid after
    // CreateController returns; nothing runs until RunCompletions.
    mRuntime.mCompletions.push_back([completed, controller] { completed(0, controller); });
  }

  std::shared_ptr<CoreWebView> GetCoreWebView() override
  {
    Call("controller.GetCoreWebView");
    return shared_from_this();
  }
  void SetIsVisible(bool visible) override
  {
    Call("controller.SetIsVisible(" + Flag(visible) + ")");
  }
  void SetBounds(Rect r) override
  {
    Call("controller.SetBounds(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")");
  }
  std::shared_ptr<Controller2> QueryController2() override
  {
    Call("controller.QueryController2");
    // Null when offersController2 is off, so a test can run the host against a runtime without
    // that revision.
    return mRuntime.options.offersController2 ? shared_from_this() : nullptr;
  }
  void Close() override { Call("controller.Close"); }
  void SetDefaultBackgroundColor(Color c) override
  {
    Call("controller2.SetDefaultBackgroundColor(" + std::to_string(c.a) + "," +
         std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")");
  }

  std::shared_ptr<Settings> GetSettings() override
  {
    Call("webview.GetSettings");
    return shared_from_this();
  }
  void AddScriptToExecuteOnDocumentCreated(std::u16string_view script) override
  {
    Call("webview.AddScriptToExecuteOnDocumentCreated");
    mRuntime.documentScripts.emplace_back(script);
  }
  EventToken AddWebMessageReceived(Handler<WebMessageReceivedArgs> handler) override
  {
    return Add("WebMessageReceived", mRuntime.mMessage, std::move(handler));
  }
  EventToken AddNavigationStarting(Handler<NavigationStartingArgs> handler) override
  {
    return Add("NavigationStarting", mRuntime.mStarting, std::move(handler));
  }
  EventToken AddNavigationCompleted(Handler<NavigationCompletedArgs> handler) override
  {
    return Add("NavigationCompleted", mRuntime.mCompleted, std::move(handler));
  }
  EventToken AddNewWindowRequested(Handler<NewWindowRequestedArgs> handler) override
  {
    return Add("NewWindowRequested", mRuntime.mNewWindow, std::move(handler));
  }
  void RemoveEventHandler(Event event, EventToken token) override
  {
    // The token is only written to the record; the slot is chosen by event alone, so removing with
    // any token clears the one handler for that event.
    Call("webview.RemoveEventHandler(" + std::to_string(token) + ")");
    switch (event)
    {
    case Event::WebMessageReceived:
      mRuntime.mMessage = nullptr;
      break;
    case Event::NavigationStarting:
      mRuntime.mStarting = nullptr;
      break;
    case Event::NavigationCompleted:
      mRuntime.mCompleted = nullptr;
      break;
    case Event::NewWindowRequested:
      mRuntime.mNewWindow = nullptr;
      break;
    case Event::DownloadStarting:
      mRuntime.mDownload = nullptr;
      break;
    }
  }
  std::shared_ptr<CoreWebView4> QueryCoreWebView4() override
  {
    Call("webview.QueryCoreWebView4");
    return mRuntime.options.offersCoreWebView4 ? shared_from_this() : nullptr;
  }
  void NavigateToString(std::u16string_view html) override
  {
    Call("webview.NavigateToString");
    mRuntime.documents.emplace_back(html);
  }
  void ExecuteScript(std::u16string_view script) override
  {
    Call("webview.ExecuteScript");
    mRuntime.executedScripts.emplace_back(script);
  }
  EventToken AddDownloadStarting(Handler<DownloadStartingArgs> handler) override
  {
    // Recorded with the webview4. prefix, since this handler belongs to the fourth revision.
    return Add("DownloadStarting", mRuntime.mDownload, std::move(handler), "webview4.");
  }

  void SetIsScriptEnabled(bool v) override { Call("settings.SetIsScriptEnabled(" + Flag(v) + ")"); }
  void SetAreDefaultScriptDialogsEnabled(bool v) override
  {
    Call("settings.SetAreDefaultScriptDialogsEnabled(" + Flag(v) + ")");
  }
  void SetIsWebMessageEnabled(bool v) override
  {
    Call("settings.SetIsWebMessageEnabled(" + Flag(v) + ")");
  }
  void SetAreDefaultContextMenusEnabled(bool v) override
  {
    Call("settings.SetAreDefaultContextMenusEnabled(" + Flag(v) + ")");
  }
  void SetAreDevToolsEnabled(bool v) override
  {
    Call("settings.SetAreDevToolsEnabled(" + Flag(v) + ")");
  }

private:
  void Call(std::string text) { mRuntime.calls.push_back(std::move(text)); }

  // Each event has a single slot, so a second registration replaces the first; tokens count up
  // from 1 across all events, e.g. the first five registrations get 1 to 5.
  template <class Args>
  EventToken Add(const char* event, Handler<Args>& slot, Handler<Args> handler,
                 const char* object = "webview.")
  {
    Call(std::string(object) + "Add" + event);
    slot = std::move(handler);
    return mRuntime.mNextToken++;
  }

  RecordingWebView2& mRuntime;
};

RecordingWebView2::RecordingWebView2() : RecordingWebView2(Options{}) {}

RecordingWebView2::RecordingWebView2(Options options) : options(options) {}

RecordingWebView2::~RecordingWebView2() = default;

void RecordingWebView2::CreateEnvironment(EnvironmentCompleted completed)
{
  calls.push_back("runtime.CreateEnvironment");
  std::shared_ptr<Environment> environment;
  // Each call makes a fresh Objects through make_shared, which the shared_from_this calls in its
  // methods need; status is 0 even when createsEnvironment is off and the environment is null.
  if (options.createsEnvironment)
    environment = std::make_shared<Objects>(*this);
  mCompletions.push_back([completed, environment] { completed(0, environment); });
}

bool RecordingWebView2::IsConnectedToInternet()
{
  return options.connected;
}

bool RecordingWebView2::OpenInDefaultBrowser(std::u16string_view url)
{
  // Records every url and reports success whatever it is.
  browserOpens.emplace_back(url);
  return true;
}

// The limit counts completions run, not rounds: with limit 1 and an environment completion that
// queues a controller one, only the environment step runs.
void RecordingWebView2::RunCompletions(std::size_t limit)
{
  for (; limit > 0 && !mCompletions.empty(); --limit)
  {
    // Moved out and popped before it runs, so a completion that queues another puts it behind the
    // rest, and the loop reaches it in the same call.
    const std::function<void()> completion = std::move(mCompletions.front());
    mCompletions.pop_front();
    completion();
  }
}

WebMessageReceivedArgs RecordingWebView2::Message(std::u16string json)
{
  return Fire(mMessage, WebMessageReceivedArgs{std::move(json)});
}

NavigationStartingArgs RecordingWebView2::NavigationStarting(std::u16string uri)
{
  return Fire(mStarting, NavigationStartingArgs{std::move(uri)});
}

NavigationCompletedArgs RecordingWebView2::NavigationCompleted(bool isSuccess)
{
  return Fire(mCompleted, NavigationCompletedArgs{isSuccess});
}

NewWindowRequestedArgs RecordingWebView2::NewWindowRequested(std::u16string uri)
{
  return Fire(mNewWindow, NewWindowRequestedArgs{std::move(uri)});
}

DownloadStartingArgs RecordingWebView2::DownloadStarting(std::u16string resultFilePath)
{
  return Fire(mDownload, DownloadStartingArgs{std::move(resultFilePath)});
}

bool RecordingWebView2::HasHandler(Event event) const
{
  switch (event)
  {
  case Event::WebMessageReceived:
    return static_cast<bool>(mMessage);
  case Event::NavigationStarting:
    return static_cast<bool>(mStarting);
  case Event::NavigationCompleted:
    return static_cast<bool>(mCompleted);
  case Event::NewWindowRequested:
    return static_cast<bool>(mNewWindow);
  case Event::DownloadStarting:
    return static_cast<bool>(mDownload);
  }
  // Not reached for a listed event; gives a value for any other number cast to Event.
  return false;
}

} // namespace iplug::webview2
