#pragma once

#include "platform/webview/webview2/port.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace iplug::webview2
{

// A WebView2 runtime for tests: it writes down every call made on it in order (as text such
// as "controller.SetIsVisible(true)"), keeps what it is given, lets a test fire the web view's
// events, and completes the creation steps only when the test runs them (RunCompletions), as
// a message loop would.
class RecordingWebView2 final : public Runtime, public SystemServices
{
public:
  struct Options
  {
    bool createsEnvironment = true;
    bool createsController = true;
    bool offersCoreWebView4 = true;
    bool offersController2 = true;
    bool connected = true;
  };

  RecordingWebView2();
  explicit RecordingWebView2(Options options);
  ~RecordingWebView2();

  void CreateEnvironment(EnvironmentCompleted completed) override;
  SystemServices& System() override { return *this; }
  bool IsConnectedToInternet() override;
  bool OpenInDefaultBrowser(std::u16string_view url) override;

  // Runs the queued completions, those they queue included, at most limit of them.
  void RunCompletions(std::size_t limit = SIZE_MAX);

  // Fire the events through the handlers registered last; each returns the arguments as the
  // handler left them (false / unchanged when no handler is registered).
  WebMessageReceivedArgs Message(std::u16string json);
  NavigationStartingArgs NavigationStarting(std::u16string uri);
  NavigationCompletedArgs NavigationCompleted(bool isSuccess);
  NewWindowRequestedArgs NewWindowRequested(std::u16string uri);
  DownloadStartingArgs DownloadStarting(std::u16string resultFilePath);
  bool HasHandler(Event event) const;

  Options options;
  std::vector<std::string> calls;
  std::vector<std::u16string> documentScripts;
  std::vector<std::u16string> documents;
  std::vector<std::u16string> executedScripts;
  std::vector<std::u16string> browserOpens;

private:
  class Objects;
  friend class Objects;

  std::deque<std::function<void()>> mCompletions;
  Handler<WebMessageReceivedArgs> mMessage;
  Handler<NavigationStartingArgs> mStarting;
  Handler<NavigationCompletedArgs> mCompleted;
  Handler<NewWindowRequestedArgs> mNewWindow;
  Handler<DownloadStartingArgs> mDownload;
  EventToken mNextToken = 1;
};

} // namespace iplug::webview2
