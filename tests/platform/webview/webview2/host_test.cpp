/*
 * Tests the WebView2 host through RecordingWebView2, a runtime that logs every call into one list,
 * holds asynchronous completions until the test runs them, and lets the test fire events and read
 * their results. The owner logs its callbacks into the same list, so setup steps and callbacks can
 * be checked in one order. The tests cover the creation order with optional interface revisions,
 * failed or late creation, bounds in device pixels, UTF-8 and UTF-16 conversion both ways,
 * navigation, new-window and download decisions, owners that throw, and closing.
 */
#include "platform/utf16.h"
#include "platform/webview/recording_web_view.h"
#include "platform/webview/webview2/recording_port.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using iplug::webview2::Event;
using iplug::webview2::RecordingWebView2;

// A web view owner that writes its callbacks into the runtime's record, so that the order of
// the set-up steps and the callbacks can be read in one list.
class Owner final : public iplug::IWebView
{
public:
  // The owner holds a reference to the runtime, so the runtime must outlive it.
  Owner(RecordingWebView2& runtime, bool opaque = true, bool devTools = false)
      : IWebView(opaque, devTools, ""), mRuntime(runtime)
  {
  }

  void OnWebViewReady() override { Note("owner.OnWebViewReady"); }
  void OnWebContentLoaded() override { Note("owner.OnWebContentLoaded"); }
  void OnMessageFromWebView(const char* jsonText) override
  {
    Note("owner.OnMessageFromWebView");
    messages.emplace_back(jsonText);
  }
  bool CanNavigateToURL(const char* url) override
  {
    Note("owner.CanNavigateToURL");
    // Throw runs before the URL is recorded, so a throwing owner leaves urls untouched and returns
    // no decision.
    Throw();
    urls.emplace_back(url);
    return allowNavigation;
  }
  void OnGetLocalDownloadPathForFile(const char* fileName, std::string& localPath) override
  {
    downloads.emplace_back(fileName);
    // An empty downloadPath is what the download test expects to cancel the download.
    localPath = downloadPath;
  }

  std::vector<std::string> messages;
  std::vector<std::string> urls;
  std::vector<std::string> downloads;
  bool allowNavigation = true;
  bool throws = false;
  std::string downloadPath;

private:
  void Note(const char* call)
  {
    // The call is logged before the throw, so a throwing callback still shows in the runtime's
    // list.
    mRuntime.calls.push_back(call);
    Throw();
  }
  void Throw() const
  {
    if (throws)
      throw std::runtime_error("owner failed");
  }

  RecordingWebView2& mRuntime;
};

struct OpenWebView2
{
  explicit OpenWebView2(RecordingWebView2::Options options = {}, bool opaque = true,
                        bool devTools = false)
      : runtime(options), owner(runtime, opaque, devTools)
  {
    // The window carries no web view of its own and only offers the WebView2 runtime.
    window.OfferWebView2(&runtime);
  }
  // Opens the web view at 800 x 600 and lets the runtime finish creating it.
  void Open(float scale = 1.0f)
  {
    owner.OpenWebView(&window, 0.0f, 0.0f, 800.0f, 600.0f, scale);
    // Without running the completions, creation would stop after the first asynchronous step.
    runtime.RunCompletions();
  }

  RecordingWebView2 runtime;
  Owner owner;
  iplug::RecordingHostWindow window{nullptr};
};

// Every successful open begins with these three calls, in this order.
const std::vector<std::string> kCreation = {
    "runtime.CreateEnvironment", "environment.CreateController", "controller.GetCoreWebView"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
  std::vector<std::string> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(WebView2Host, SetsTheWebViewUpInOrderThenReportsItReady)
{
  // Context menus and developer tools are switched on or off together by the devTools flag.
  const auto settings = [](bool devTools)
  {
    const std::string flag = devTools ? "true" : "false";
    return std::vector<std::string>{"controller.SetIsVisible(true)",
                                    "webview.GetSettings",
                                    "settings.SetIsScriptEnabled(true)",
                                    "settings.SetAreDefaultScriptDialogsEnabled(true)",
                                    "settings.SetIsWebMessageEnabled(true)",
                                    "settings.SetAreDefaultContextMenusEnabled(" + flag + ")",
                                    "settings.SetAreDevToolsEnabled(" + flag + ")",
                                    "webview.AddScriptToExecuteOnDocumentCreated",
                                    "webview.AddScriptToExecuteOnDocumentCreated",
                                    "webview.AddWebMessageReceived",
                                    "webview.AddNavigationStarting",
                                    "webview.AddNavigationCompleted",
                                    "webview.AddNewWindowRequested",
                                    "webview.QueryCoreWebView4"};
  };
  // The download handler is added only when the fourth web view revision is offered.
  const std::vector<std::string> download = {"webview4.AddDownloadStarting"};
  // Transparency sets a background colour with zero alpha through the second controller revision.
  const std::vector<std::string> transparent = {"controller.QueryController2",
                                                "controller2.SetDefaultBackgroundColor(0,0,0,0)"};
  const std::vector<std::string> ready = {"controller.SetBounds(0,0,800,600)",
                                          "owner.OnWebViewReady"};
  struct Case
  {
    const char* name;
    RecordingWebView2::Options options;
    bool opaque;
    bool devTools;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"opaque, fourth revision",
       {},
       true,
       false,
       Concat({kCreation, settings(false), download, ready})},
      {"without the fourth revision",
       {.offersCoreWebView4 = false},
       true,
       false,
       Concat({kCreation, settings(false), ready})},
      {"transparent",
       {},
       false,
       false,
       Concat({kCreation, settings(false), download, transparent, ready})},
      {"transparent without the second controller revision",
       {.offersController2 = false},
       false,
       false,
       Concat({kCreation, settings(false), download, {"controller.QueryController2"}, ready})},
      {"developer tools", {}, true, true, Concat({kCreation, settings(true), download, ready})},
  };
  for (const Case& c : cases)
  {
    OpenWebView2 setup(c.options, c.opaque, c.devTools);
    // The second script ends in é as two UTF-8 bytes and arrives as one UTF-16 unit.
    setup.owner.SetWebView2DocumentScripts({"first", "caf\xC3\xA9"});
    setup.Open();
    EXPECT_EQ(setup.runtime.calls, c.calls) << c.name;
    EXPECT_EQ(setup.runtime.documentScripts, (std::vector<std::u16string>{u"first", u"caf\u00E9"}))
        << c.name;
    // A download handler exists exactly when the fourth revision was offered.
    EXPECT_EQ(setup.runtime.HasHandler(Event::DownloadStarting), c.options.offersCoreWebView4)
        << c.name;
  }
}

TEST(WebView2Host, WithoutAControllerTheWebViewIsNeverReported)
{
  // Whether the environment or the controller is never created, no ready report and no message
  // handler follow.
  for (const RecordingWebView2::Options options :
       {RecordingWebView2::Options{.createsController = false},
        RecordingWebView2::Options{.createsEnvironment = false}})
  {
    OpenWebView2 setup(options);
    setup.Open();
    EXPECT_EQ(
        std::count(setup.runtime.calls.begin(), setup.runtime.calls.end(), "owner.OnWebViewReady"),
        0);
    EXPECT_FALSE(setup.runtime.HasHandler(Event::WebMessageReceived));
    // With no controller, a loaded document reaches nothing.
    setup.owner.LoadHTML("<p>");
    EXPECT_TRUE(setup.runtime.documents.empty());
  }
}

TEST(WebView2Host, ControllerArrivingAfterTheWindowClosedIsClosedAtOnce)
{
  OpenWebView2 setup;
  setup.owner.OpenWebView(&setup.window, 0.0f, 0.0f, 800.0f, 600.0f, 1.0f);
  // Only the first completion runs here: the environment exists but the controller does not yet.
  // After closing, the controller that arrives is closed at once, with no settings applied.
  setup.runtime.RunCompletions(1);
  setup.owner.CloseWebView();
  setup.runtime.RunCompletions();
  EXPECT_EQ(setup.runtime.calls,
            (std::vector<std::string>{"runtime.CreateEnvironment", "environment.CreateController",
                                      "controller.Close"}));
}

TEST(WebView2Host, BoundsAreDevicePixelsAndFollowLaterChanges)
{
  OpenWebView2 setup;
  // At scale 1.5, 800 x 600 becomes 1200 x 900.
  setup.Open(1.5f);
  // At scale 2, left 10 becomes 20 and top 20 becomes 40. Right is (10 + 400) * 2 = 820 and bottom
  // is (20 + 300) * 2 = 640, so the rectangle is passed as left, top, right, bottom.
  setup.owner.SetWebViewBounds(10.0f, 20.0f, 400.0f, 300.0f, 2.0f);
  const auto& calls = setup.runtime.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "controller.SetBounds(0,0,1200,900)"),
            calls.end());
  EXPECT_EQ(calls.back(), "controller.SetBounds(20,40,820,640)");
}

TEST(WebView2Host, DocumentsAndScriptsReachTheWebViewAsUtf16)
{
  OpenWebView2 setup;
  setup.Open();
  // The 14-byte view includes a NUL followed by "tail". The document stops at the NUL, so only
  // "<p>é</p>" arrives.
  setup.owner.LoadHTML(std::string_view("<p>\xC3\xA9</p>\0tail", 14));
  // The 4-byte character becomes a surrogate pair, and the lone 0xFF byte, which is not valid
  // UTF-8, becomes U+FFFD.
  setup.owner.EvaluateJavaScript("SAMFD(\"\xF0\x9F\x98\x80\", \xFF)");
  EXPECT_EQ(setup.runtime.documents, std::vector<std::u16string>{u"<p>\u00E9</p>"});
  EXPECT_EQ(setup.runtime.executedScripts,
            std::vector<std::u16string>{u"SAMFD(\"\U0001F600\", \uFFFD)"});
}

TEST(WebView2Host, MessagesArriveAsExactUtf8)
{
  struct Case
  {
    std::u16string json;
    std::string utf8;
  };
  // Unpaired or reversed surrogates each become U+FFFD, written in UTF-8 as EF BF BD, so a
  // reversed pair yields two of them.
  const Case cases[] = {
      {u"\"\u00E9\"", "\"\xC3\xA9\""},     {u"\"\U0001F600\"", "\"\xF0\x9F\x98\x80\""},
      {u"\"\xD83D\"", "\"\xEF\xBF\xBD\""}, {u"\"\xDE00\xD83D", "\"\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\xD83D", "\xEF\xBF\xBD"},
  };
  OpenWebView2 setup;
  setup.Open();
  for (const Case& c : cases)
  {
    setup.owner.messages.clear();
    setup.runtime.Message(c.json);
    EXPECT_EQ(setup.owner.messages, std::vector<std::string>{c.utf8});
  }
}

TEST(WebView2Host, NavigationIsCancelledWhenTheOwnerRefusesIt)
{
  OpenWebView2 setup;
  setup.Open();
  // An allowed URL is not cancelled, and the owner receives it as UTF-8.
  EXPECT_FALSE(setup.runtime.NavigationStarting(u"https://example.com/\u00E9").cancel);
  setup.owner.allowNavigation = false;
  EXPECT_TRUE(setup.runtime.NavigationStarting(u"file:///C:/").cancel);
  EXPECT_EQ(setup.owner.urls,
            (std::vector<std::string>{"https://example.com/\xC3\xA9", "file:///C:/"}));
  const auto& calls = setup.runtime.calls;
  // The start of a navigation never reports the content as loaded.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "owner.OnWebContentLoaded"), 0);
}

TEST(WebView2Host, OnlyASuccessfulNavigationReportsTheContentLoaded)
{
  OpenWebView2 setup;
  setup.Open();
  // A failed completion reports nothing, and only the successful one calls OnWebContentLoaded.
  setup.runtime.NavigationCompleted(false);
  setup.runtime.NavigationCompleted(true);
  const auto& calls = setup.runtime.calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "owner.OnWebContentLoaded"), 1);
}

TEST(WebView2Host, NewWindowsNeverOpenInTheWebViewAndOnlyWebAddressesReachTheBrowser)
{
  struct Case
  {
    std::u16string uri;
    bool connected;
    bool opened;
  };
  // http and https match in any letter case, while other schemes and "httpx" do not. Without a
  // connection, even a web address is not opened.
  const Case cases[] = {
      {u"https://example.com/", true, true},   {u"HTTP://example.com/", true, true},
      {u"https://example.com/", false, false}, {u"file:///C:/Windows/", true, false},
      {u"ms-settings:privacy", true, false},   {u"javascript:alert(1)", true, false},
      {u"httpx://example.com/", true, false},
  };
  for (const Case& c : cases)
  {
    OpenWebView2 setup({.connected = c.connected});
    setup.Open();
    const auto args = setup.runtime.NewWindowRequested(c.uri);
    // Every request is marked handled, so the web view itself never opens a new window.
    EXPECT_TRUE(args.handled) << Utf16ToUtf8(c.uri);
    EXPECT_EQ(setup.runtime.browserOpens,
              c.opened ? std::vector<std::u16string>{c.uri} : std::vector<std::u16string>{})
        << Utf16ToUtf8(c.uri);
  }
}

TEST(WebView2Host, DownloadsGoWhereTheOwnerSaysOrNowhere)
{
  OpenWebView2 setup;
  setup.Open();
  auto refused = setup.runtime.DownloadStarting(u"C:\\Downloads\\report.txt");
  // With the owner's path left empty, the download is cancelled.
  EXPECT_TRUE(refused.cancel);
  // The owner's UTF-8 path becomes the UTF-16 result path.
  setup.owner.downloadPath = "D:\\r\xC3\xA9port.txt";
  auto kept = setup.runtime.DownloadStarting(u"C:\\Downloads\\report.txt");
  EXPECT_FALSE(kept.cancel);
  EXPECT_EQ(kept.resultFilePath, u"D:\\r\u00E9port.txt");
  EXPECT_EQ(setup.owner.downloads,
            (std::vector<std::string>{"C:\\Downloads\\report.txt", "C:\\Downloads\\report.txt"}));
}

TEST(WebView2Host, AnOwnerThatThrowsStopsNothingAndRefusesNavigation)
{
  OpenWebView2 setup;
  setup.owner.throws = true;
  // OnWebViewReady throws here, yet opening completes without an exception.
  EXPECT_NO_THROW(setup.Open());
  EXPECT_NO_THROW(setup.runtime.Message(u"{}"));
  EXPECT_NO_THROW(setup.runtime.NavigationCompleted(true));
  iplug::webview2::NavigationStartingArgs navigation;
  EXPECT_NO_THROW(navigation = setup.runtime.NavigationStarting(u"about:blank"));
  // A throwing CanNavigateToURL counts as a refusal and cancels the navigation.
  EXPECT_TRUE(navigation.cancel);
}

TEST(WebView2Host, ClosingRemovesTheHandlersAndClosesTheController)
{
  OpenWebView2 setup;
  setup.Open();
  setup.owner.CloseWebView();
  // Closing removes all five event handlers, including the download one added at open.
  for (Event event :
       {Event::WebMessageReceived, Event::NavigationStarting, Event::NavigationCompleted,
        Event::NewWindowRequested, Event::DownloadStarting})
    EXPECT_FALSE(setup.runtime.HasHandler(event));
  EXPECT_EQ(setup.runtime.calls.back(), "controller.Close");
  // After closing, scripts are no longer executed.
  setup.owner.EvaluateJavaScript("late()");
  EXPECT_TRUE(setup.runtime.executedScripts.empty());
}

} // namespace
