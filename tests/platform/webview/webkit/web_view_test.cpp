/*
 * Tests the WebKit web view through a recording port that logs each build, close, document, script
 * and frame. Opening turns the owner's settings and user scripts into an ordered list of setup
 * steps via WebKitSetupSteps, and each optional setting inserts exactly one step at a fixed place.
 * Once open, documents, scripts and bounds pass through the port until the view is closed. The
 * port's event interface routes script messages and navigation events to the owner's hooks. Owner
 * exceptions do not escape, and a throwing owner refuses navigation.
 */
#include "platform/webview/recording_web_view.h"
#include "platform/webview/webkit/recording_port.h"
#include "platform/webview/webkit/web_view.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace iplug
{
// Failures name the step.
void PrintTo(const WebKitSetupStep& step, std::ostream* out)
{
  *out << "{action " << static_cast<int>(step.action) << ", \"" << step.name << "\", " << step.flag
       << ", script \"" << step.script.source << "\" time " << static_cast<int>(step.script.time)
       << (step.mainFrameOnly ? " main frame" : "") << ", frame " << step.frame.width << " x "
       << step.frame.height << "}";
}
} // namespace iplug

namespace
{

using iplug::WebKitInjectionTime;
using iplug::WebKitSetupStep;
using Action = WebKitSetupStep::Action;

// An owner that writes down every callback of its web view, in order.
class RecordingOwner final : public iplug::IWebView
{
public:
  // The opacity, developer-tools and scheme settings passed here are what add the optional setup
  // steps tested below.
  explicit RecordingOwner(bool opaque = true, bool devTools = false, std::string_view scheme = "")
      : IWebView(opaque, devTools, scheme)
  {
  }

  void OnWebViewReady() override { calls.push_back("ready"); }
  void OnWebViewNavigationStarted() override { calls.push_back("started"); }
  void OnWebContentLoaded() override { calls.push_back("loaded"); }
  void OnWebViewDocumentCommitted() override { calls.push_back("committed"); }
  void OnWebViewNavigationFinished() override { calls.push_back("finished"); }
  void OnWebViewNavigationFailed(const char* errorText, int errorCode, bool provisional) override
  {
    // A null error text is written as "(null)", so the domain-less failure case can still be
    // compared as a string.
    calls.push_back(std::string("failed ") + (errorText ? errorText : "(null)") + " " +
                    std::to_string(errorCode) + (provisional ? " provisional" : " committed"));
  }
  void OnWebViewContentProcessTerminated() override { calls.push_back("terminated"); }
  bool CanNavigateToURL(const char* url) override
  {
    // The call is logged before any throw, so a throwing owner still shows up in the call list.
    calls.push_back(std::string("may navigate to ") + url);
    if (throws)
      throw std::runtime_error("owner failed");
    // Only about:blank is allowed, which gives the navigation test one allowed URL and one refused
    // URL.
    return url == std::string_view("about:blank");
  }
  void OnMessageFromWebView(const char* jsonText) override
  {
    calls.push_back(std::string("message ") + jsonText);
    if (throws)
      throw std::runtime_error("owner failed");
  }

  std::vector<std::string> calls;
  bool throws = false;
};

// Document-start and document-end scripts are mixed on purpose: the expected steps keep this list
// order rather than grouping by injection time.
const std::vector<iplug::WebKitUserScript> kScripts = {
    {"transport", WebKitInjectionTime::kDocumentStart},
    {"viewport", WebKitInjectionTime::kDocumentEnd},
    {"bootstrap", WebKitInjectionTime::kDocumentStart},
};

WebKitSetupStep Step(Action action, std::string name = {}, bool flag = false)
{
  // The step is value-initialised, so fields a helper leaves unset compare equal to the steps the
  // code builds without them.
  WebKitSetupStep step{};
  step.action = action;
  step.name = std::move(name);
  step.flag = flag;
  return step;
}

WebKitSetupStep Script(const iplug::WebKitUserScript& script)
{
  WebKitSetupStep step = Step(Action::kAddUserScript);
  step.script = script;
  // Every user script is expected to be added for the main frame only.
  step.mainFrameOnly = true;
  return step;
}

WebKitSetupStep Create(iplug::WebViewBounds frame)
{
  WebKitSetupStep step = Step(Action::kCreateWebView);
  step.frame = frame;
  return step;
}

// Opens an owner's web view in a window that offers the port, and closes it again before the
// port goes.
struct OpenWebKit
{
  explicit OpenWebKit(RecordingOwner& owner, iplug::WebViewBounds frame = {0, 0, 800, 600, 1})
      : owner(owner)
  {
    // UseWebKit must come before OpenWebView, because an owner opened without it builds nothing in
    // a WebKit window.
    owner.UseWebKit(kScripts);
    owner.OpenWebView(&window, frame.x, frame.y, frame.width, frame.height, frame.scale);
  }
  ~OpenWebKit() { owner.CloseWebView(); }

  RecordingOwner& owner;

  // The port is declared before the window, which keeps a pointer to it. Members are destroyed in
  // reverse order, so the window goes first and the port is still alive when the destructor body
  // closes the view.
  iplug::RecordingWebKitPort port;
  iplug::WebKitHostWindow window{&port};
};

} // namespace

TEST(WebKitWebView, OpensInTheOrderOfItsStepsThenReportsReady)
{
  RecordingOwner owner;
  OpenWebKit open(owner, {0, 0, 800, 600, 1});
  const std::vector<WebKitSetupStep> expected = {
      Step(Action::kCreateConfiguration),
      Step(Action::kSetConfigurationFlag, "allowUniversalAccessFromFileURLs", true),
      Step(Action::kAddScriptMessageHandler, "callback"),
      Step(Action::kSetPreference, "DOMPasteAllowed", true),
      Step(Action::kSetPreference, "javaScriptCanAccessClipboard", true),
      Step(Action::kApplyPreferences),
      Script(kScripts[0]),
      Script(kScripts[1]),
      Script(kScripts[2]),
      Create({0, 0, 800, 600, 1}),
      Step(Action::kSetAllowsMagnification, "", false),
      Step(Action::kAttachDelegates),
      Step(Action::kKeepObjects),
  };
  // One open gives exactly one build.
  ASSERT_EQ(open.port.builds.size(), 1u);
  EXPECT_EQ(open.port.builds[0], expected);
  // "ready" is reported once, after the build.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"ready"});
  EXPECT_TRUE(owner.IsWebViewOpen());
}

TEST(WebKitWebView, EachSettingAddsOneStepRightAfterItsPlace)
{
  struct Case
  {
    const char* what;
    bool opaque;
    bool devTools;
    const char* scheme;
    WebKitSetupStep added;
    Action after;
  };
  // Each case names the action its added step should directly follow. Removing that step must
  // leave the plain owner's list unchanged.
  const Case cases[] = {
      {"not opaque", false, false, "", Step(Action::kSetDrawsBackground, "", false),
       Action::kCreateWebView},
      {"developer extras", true, true, "",
       Step(Action::kSetPreference, "developerExtrasEnabled", true),
       Action::kAddScriptMessageHandler},
      {"custom scheme", true, false, "stavemark", Step(Action::kSetURLSchemeHandler, "stavemark"),
       Action::kApplyPreferences},
  };
  RecordingOwner plain;
  // A default owner is opaque, has no developer tools and no scheme, and gives the baseline with
  // no optional steps.
  const auto plainSteps = iplug::WebKitSetupSteps(plain, {}, kScripts);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    RecordingOwner owner(c.opaque, c.devTools, c.scheme);
    auto steps = iplug::WebKitSetupSteps(owner, {}, kScripts);
    // Finds the first step with the given action.
    std::size_t after = 0;
    while (after < steps.size() && steps[after].action != c.after)
      ++after;
    // Fails when the action is missing or is the last step, since then no step follows it.
    ASSERT_LT(after + 1, steps.size());
    EXPECT_EQ(steps[after + 1], c.added);
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(after) + 1);
    EXPECT_EQ(steps, plainSteps);
  }
}

TEST(WebKitWebView, DocumentsScriptsAndBoundsGoThroughThePortUntilClosed)
{
  RecordingOwner owner;
  OpenWebKit open(owner);
  owner.LoadHTML("<p>page</p>");
  owner.EvaluateJavaScript("SPVFD(0, 0.5)");
  owner.SetWebViewBounds(0, 0, 400, 300, 1);
  owner.CloseWebView();
  // After closing, scripts are dropped, so this one never reaches the port.
  owner.EvaluateJavaScript("dropped()");
  EXPECT_EQ(open.port.documents, std::vector<std::string>{"<p>page</p>"});
  EXPECT_EQ(open.port.scripts, std::vector<std::string>{"SPVFD(0, 0.5)"});
  EXPECT_EQ(open.port.frames, (std::vector<iplug::WebViewBounds>{{0, 0, 400, 300, 1}}));
  // At this point the port has seen one build and one close.
  EXPECT_EQ(open.port.calls, (std::vector<std::string>{"build", "close"}));
}

TEST(WebKitWebView, ReopeningReleasesTheEarlierWebViewFirst)
{
  RecordingOwner owner;
  OpenWebKit open(owner);
  // Opening again while open closes the first view before building the second, and the owner hears
  // "ready" for each.
  owner.OpenWebView(&open.window, 0, 0, 800, 600, 1);
  EXPECT_EQ(open.port.calls, (std::vector<std::string>{"build", "close", "build"}));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"ready", "ready"}));
}

TEST(WebKitWebView, WindowsWithoutWebKitKeepTheirOwnWebView)
{
  // A window with no WebKit port keeps its own recording web view, which still registers this
  // owner even after UseWebKit.
  iplug::RecordingWebView recording;
  iplug::RecordingHostWindow window{&recording};
  RecordingOwner owner;
  owner.UseWebKit(kScripts);
  owner.OpenWebView(&window, 0, 0, 800, 600, 1);
  EXPECT_EQ(recording.Owner(), &owner);

  RecordingOwner notWebKit;
  iplug::RecordingWebKitPort port;
  iplug::WebKitHostWindow webKitWindow{&port};
  // An owner that never called UseWebKit builds nothing in a WebKit window and stays closed.
  notWebKit.OpenWebView(&webKitWindow, 0, 0, 800, 600, 1);
  EXPECT_TRUE(port.builds.empty());
  EXPECT_FALSE(notWebKit.IsWebViewOpen());
}

TEST(WebKitWebView, OnlyMessagesOnTheCallbackChannelReachTheOwner)
{
  RecordingOwner owner;
  OpenWebKit open(owner);
  iplug::WebKitEvents& events = *open.port.Events();
  events.DidReceiveScriptMessage("callback", R"({"msg":"JSREADY","documentId":"é🎛"})");
  // The channel must be exactly "callback": the capitalised, other and empty names are dropped.
  // Non-ASCII JSON arrives unchanged.
  events.DidReceiveScriptMessage("Callback", R"({"msg":"other case"})");
  events.DidReceiveScriptMessage("debug", R"({"msg":"other channel"})");
  events.DidReceiveScriptMessage("", R"({"msg":"no channel"})");
  // The throwing owner still logs the message, and the exception does not leave the event call.
  owner.throws = true;
  events.DidReceiveScriptMessage("callback", "{}");
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"ready", R"(message {"msg":"JSREADY","documentId":"é🎛"})",
                                      "message {}"}));
}

TEST(WebKitWebView, NavigationEventsReachTheirHooks)
{
  using Fire = void (*)(iplug::WebKitEvents&);
  const struct
  {
    const char* name;
    Fire fire;
    std::vector<std::string> calls;
  } cases[] = {
      {"start from this delegate",
       [](auto& e) { e.DidStartProvisionalNavigation(true); },
       {"started"}},
      {"start from another delegate", [](auto& e) { e.DidStartProvisionalNavigation(false); }, {}},
      {"commit", [](auto& e) { e.DidCommitNavigation(); }, {"committed"}},
      {"finish, which is not the page loaded",
       [](auto& e) { e.DidFinishNavigation(); },
       {"finished"}},
      {"provisional failure",
       [](auto& e) {
         // A failure passes on its domain text and code, and marks whether it was provisional.
         e.DidFailProvisionalNavigation({"NSURLErrorDomain", -1003});
       },
       {"failed NSURLErrorDomain -1003 provisional"}},
      {"later failure",
       [](auto& e) {
         e.DidFailNavigation({"WebKitErrorDomain", 102});
       },
       {"failed WebKitErrorDomain 102 committed"}},
      {"failure without a domain",
       [](auto& e) {
         e.DidFailNavigation({nullptr, 7});
       },
       {"failed (null) 7 committed"}},
      {"content process ended", [](auto& e) { e.WebContentProcessDidTerminate(); }, {"terminated"}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    RecordingOwner owner;
    OpenWebKit open(owner);
    // Each case opens a fresh view and clears the opening "ready", so only the fired event's hooks
    // are compared.
    owner.calls.clear();
    c.fire(*open.port.Events());
    EXPECT_EQ(owner.calls, c.calls);
  }
}

TEST(WebKitWebView, NavigationGoesAheadOnlyWhereTheOwnerAgrees)
{
  RecordingOwner owner;
  OpenWebKit open(owner);
  iplug::WebKitEvents& events = *open.port.Events();
  EXPECT_TRUE(events.DecidePolicyForNavigation("about:blank"));
  EXPECT_FALSE(events.DecidePolicyForNavigation("https://example.com/"));
  owner.throws = true;
  // When the owner throws, navigation is refused even to a URL it would allow.
  EXPECT_FALSE(events.DecidePolicyForNavigation("about:blank"));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"ready", "may navigate to about:blank",
                                                   "may navigate to https://example.com/",
                                                   "may navigate to about:blank"}));
}
