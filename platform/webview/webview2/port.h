#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class HostWindow;

// The WebView2 runtime as the Windows web-view host uses it: the environment, the controller
// in the host's window, its core web view with settings and events, and the two interface
// revisions the host asks for. The COM adapter (win/) implements these over the real runtime;
// tests and the editor pipe implement them on their own. Every call and every callback runs
// on the main thread. Shared pointers stand for COM references: dropping one releases it.
namespace iplug::webview2
{

using HResult = std::int32_t;
inline constexpr HResult kOk = 0;

using EventToken = std::int64_t;

// A rectangle in device pixels.
struct Rect
{
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  bool operator==(const Rect&) const = default;
};

struct Color
{
  std::uint8_t a = 0;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const Color&) const = default;
};

// Event arguments: what the runtime tells the handler, and what the handler answers (the
// adapter copies the answers back to the runtime when the handler returns).
struct WebMessageReceivedArgs
{
  std::u16string json;
};

struct NavigationStartingArgs
{
  std::u16string uri;
  bool cancel = false;
};

struct NavigationCompletedArgs
{
  bool isSuccess = false;
};

struct NewWindowRequestedArgs
{
  std::u16string uri;
  bool handled = false;
};

struct DownloadStartingArgs
{
  std::u16string resultFilePath; // the runtime's suggestion; the handler may replace it
  bool cancel = false;
  bool handled = false;
};

template <class Args> using Handler = std::function<void(Args&)>;

enum class Event
{
  WebMessageReceived,
  NavigationStarting,
  NavigationCompleted,
  NewWindowRequested,
  DownloadStarting,
};

class Settings
{
public:
  virtual ~Settings() = default;
  virtual void SetIsScriptEnabled(bool enabled) = 0;
  virtual void SetAreDefaultScriptDialogsEnabled(bool enabled) = 0;
  virtual void SetIsWebMessageEnabled(bool enabled) = 0;
  virtual void SetAreDefaultContextMenusEnabled(bool enabled) = 0;
  virtual void SetAreDevToolsEnabled(bool enabled) = 0;
};

// The fourth revision of the core web view: the one with downloads.
class CoreWebView4
{
public:
  virtual ~CoreWebView4() = default;
  virtual EventToken AddDownloadStarting(Handler<DownloadStartingArgs> handler) = 0;
};

class CoreWebView
{
public:
  virtual ~CoreWebView() = default;
  virtual std::shared_ptr<Settings> GetSettings() = 0;
  // Runs the script in every document the web view creates, before the document's own.
  virtual void AddScriptToExecuteOnDocumentCreated(std::u16string_view script) = 0;
  virtual EventToken AddWebMessageReceived(Handler<WebMessageReceivedArgs> handler) = 0;
  virtual EventToken AddNavigationStarting(Handler<NavigationStartingArgs> handler) = 0;
  virtual EventToken AddNavigationCompleted(Handler<NavigationCompletedArgs> handler) = 0;
  virtual EventToken AddNewWindowRequested(Handler<NewWindowRequestedArgs> handler) = 0;
  virtual void RemoveEventHandler(Event event, EventToken token) = 0;
  // Null when the runtime does not offer the fourth revision.
  virtual std::shared_ptr<CoreWebView4> QueryCoreWebView4() = 0;
  virtual void NavigateToString(std::u16string_view html) = 0;
  virtual void ExecuteScript(std::u16string_view script) = 0;
};

// The second revision of the controller: the one with a background colour.
class Controller2
{
public:
  virtual ~Controller2() = default;
  virtual void SetDefaultBackgroundColor(Color color) = 0;
};

class Controller
{
public:
  virtual ~Controller() = default;
  virtual std::shared_ptr<CoreWebView> GetCoreWebView() = 0;
  virtual void SetIsVisible(bool visible) = 0;
  virtual void SetBounds(Rect bounds) = 0;
  // Null when the runtime does not offer the second revision.
  virtual std::shared_ptr<Controller2> QueryController2() = 0;
  virtual void Close() = 0;
};

using ControllerCompleted = std::function<HResult(HResult, std::shared_ptr<Controller>)>;

class Environment
{
public:
  virtual ~Environment() = default;
  // Creates a controller in the window; calls completed later, with null on failure.
  virtual void CreateController(HostWindow& parent, ControllerCompleted completed) = 0;
};

using EnvironmentCompleted = std::function<HResult(HResult, std::shared_ptr<Environment>)>;

// What the system offers besides the web view: whether it has an Internet connection
// (InternetGetConnectedState) and the default browser (ShellExecute "open").
class SystemServices
{
public:
  virtual bool IsConnectedToInternet() = 0;
  virtual bool OpenInDefaultBrowser(std::u16string_view url) = 0;

protected:
  ~SystemServices() = default;
};

// What a Windows host window offers its web views.
class Runtime
{
public:
  // Creates an environment; calls completed later, with null on failure.
  virtual void CreateEnvironment(EnvironmentCompleted completed) = 0;
  virtual SystemServices& System() = 0;

protected:
  ~Runtime() = default;
};

} // namespace iplug::webview2
