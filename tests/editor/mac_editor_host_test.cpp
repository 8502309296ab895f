/*
 * Runs an AAX instance's macOS editor through MacEditorHost, with a helper-view factory whose
 * views record each overlay update, in the overlay test window with a recording web view. Opening
 * makes the helper view, loads one document and starts a 5 s wait. Until a JSREADY with a new
 * documentId arrives, scripts for the page are queued. On readiness the metadata goes first, then
 * the queue in order, then the acknowledgement script. Navigation events feed the host's
 * NativeLoadingRecord and the overlay. A navigation start after readiness begins a new wait and
 * queues again.
 */
#include "../plugin/plugin_test_support.h"
#include "editor/macos/mac_editor_host.h"
#include "group/group_registry.h"
#include "overlay_fakes.h"
#include "platform/base64.h"
#include "platform/webview/page_scripts.h"
#include "platform/webview/recording_web_view.h"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace
{

using Update = RecordingHelperView::Update;

// The script that follows the queued scripts once a document is ready.
constexpr std::string_view kAck = MacEditorHost::kAckScript;
const std::string kWaiting = "Waiting for the WebView document to become ready.";
const std::string kStarted = "WebKit navigation started; waiting for JavaScript readiness.";

// The "id" of the JSON document a "SAMFD(-1, ...)" script carries; empty for other scripts.
std::string DocumentId(const std::string& script)
{
  // Only SAMFD(-1, ...) scripts carry a document. The base64 between the first and last quote is
  // parsed with exceptions off, so bad JSON gives a non-object and an empty id.
  if (script.rfind("SAMFD(-1, ", 0) != 0)
    return "";
  const auto start = script.find('"') + 1;
  const auto bytes = iplug::Base64DecodeToBuffer(script.substr(start, script.rfind('"') - start));
  const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  return document.is_object() ? document.value("id", "") : "";
}

bool IsMetadata(const std::string& script)
{
  // The id params tells the metadata apart from other -1 documents such as snapshots.
  return DocumentId(script) == "params";
}

// An AAX instance of the macOS build with its editor in a window that offers the overlay's
// services; the helper views it makes keep what the delegate tells their overlay.
class MacEditorTest : public testing::Test
{
protected:
  void SetUp() override
  {
    GetGroupRegistry().stop();
    plugin = MakePlug(iplug::InstanceInfo{&kAAXMacIdentity, ""});
    // Every helper view the host makes records into updates, so each test sees what the delegate
    // told the overlay as state, timeout in ms and details.
    host().SetHelperViewFactory(
        [this](MacEditorHost& owner, HostWindow* parent)
        { return std::make_unique<RecordingHelperView>(owner, parent, updates); });
  }

  BrimelStavemark& plug() { return *plugin; }
  MacEditorHost& host() { return *plug().GetMacEditorHost(); }
  EditorHelperView& helper() { return *host().HelperView(); }

  // The host opens the editor; the web view reports itself created.
  HostWindow* Open()
  {
    // OpenWindow returns the view handed to the host. OnWebViewReady then supplies the second
    // condition the loader waits for.
    HostWindow* view = plug().OpenWindow(&window);
    plug().OnWebViewReady();
    return view;
  }
  void Send(const std::string& message) { plug().OnMessageFromWebView(message.c_str()); }
  void Ready(const std::string& documentId = "doc-1")
  {
    Send(R"({"msg":"JSREADY","documentId":")" + documentId + R"("})");
  }
  void Idle()
  {
    // Each idle tick advances the clock by the same 50'000'000 step, so ticks are evenly spaced.
    clock += 50'000'000;
    plug().OnIdleTimer(clock);
  }
  int Count(const std::string& script) const
  {
    return static_cast<int>(std::count(webView.scripts.begin(), webView.scripts.end(), script));
  }
  int CountIf(bool (*match)(const std::string&)) const
  {
    return static_cast<int>(std::count_if(webView.scripts.begin(), webView.scripts.end(), match));
  }
  std::size_t LastMetadataIndex() const
  {
    const auto last = std::find_if(webView.scripts.rbegin(), webView.scripts.rend(), IsMetadata);
    // rend() - last counts the scripts from the front through the match, so subtracting 1 gives
    // the match's index.
    return static_cast<std::size_t>(webView.scripts.rend() - last) - 1;
  }
  // After a navigation start: a host change waits for the next document ("B"), then follows its
  // metadata.
  void ExpectAChangeToWaitForTheNextDocument()
  {
    const std::string change = iplug::ParameterValueScript(2, 0.5);
    // Sent after a navigation start, so the change is queued, and the tick must not deliver it.
    plug().SendParameterValueFromDelegate(2, 0.5, true);
    Idle();
    EXPECT_EQ(Count(change), 0);

    // The new document B brings fresh metadata, and the held change must come right after it.
    Ready("B");
    const std::size_t metadata = LastMetadataIndex();
    ASSERT_LT(metadata + 1, webView.scripts.size());
    EXPECT_EQ(webView.scripts[metadata + 1], change);
  }

  ScopedDataHome home;
  iplug::RecordingWebView webView;
  OverlayHostWindow window{&webView};
  std::vector<Update> updates;
  std::int64_t clock = 0;
  std::unique_ptr<BrimelStavemark> plugin;
};

} // namespace

TEST_F(MacEditorTest, OpeningHandsTheHelperViewToTheHostAndStartsTheWait)
{
  HostWindow* view = Open();
  ASSERT_EQ(view, host().HelperView());
  EXPECT_TRUE(helper().InWindow());
  EXPECT_EQ(helper().Frame(), (ViewRect{0, 0, 800, 600}));
  EXPECT_EQ(webView.openBounds.width, 800.0f);
  EXPECT_EQ(webView.openBounds.scale, 1.0f);
  EXPECT_EQ(webView.documents.size(), 1u);
  // Opening reports one update: state 1 with the 5000 ms timeout and the waiting text. One 5.0 s
  // timer is set, and no script has been sent yet.
  EXPECT_EQ(updates, (std::vector<Update>{{1, 5000, kWaiting}}));
  EXPECT_EQ(window.timer.pending.size(), 1u);
  EXPECT_DOUBLE_EQ(window.timer.all.at(window.timer.pending[0]).seconds, 5.0);
  EXPECT_TRUE(webView.scripts.empty());
}

TEST_F(MacEditorTest, TheLoaderWaitsForBothTheAttachmentAndTheWebView)
{
  // A web view that reports itself created while it opens, inside the new helper view.
  struct ReadyAtOnce final : iplug::WebViewBackend
  {
    void Open(iplug::IWebView& owner, const iplug::WebViewBounds&) override
    {
      // Reporting ready from inside Open comes before the helper is attached, so the loader must
      // hold the page back until both have happened.
      owner.OnWebViewReady();
      documentsWhenReady = documents;
    }
    void Close() override {}
    void LoadHTML(std::string_view) override { ++documents; }
    void EvaluateJavaScript(std::string_view) override {}
    void SetBounds(const iplug::WebViewBounds&) override {}
    int documents = 0;
    int documentsWhenReady = -1;
  } readyAtOnce;
  OverlayHostWindow quickWindow{&readyAtOnce};

  plug().OpenWindow(&quickWindow);
  // No document had been loaded when ready was reported, one was loaded once Open returned, and a
  // second ready loads no more.
  EXPECT_EQ(readyAtOnce.documentsWhenReady, 0);
  EXPECT_EQ(readyAtOnce.documents, 1);
  plug().OnWebViewReady();
  EXPECT_EQ(readyAtOnce.documents, 1);
  plug().CloseWindow(); // before its window goes
}

TEST_F(MacEditorTest, HostChangesBeforeReadyArriveAfterTheMetadataInOrder)
{
  Open();
  // Host changes before readiness are queued, and an idle tick does not flush them.
  plug().SendParameterValueFromDelegate(3, 0.25, true);
  plug().SendParameterValueFromDelegate(5, 0.5, true);
  plug().SendParameterValueFromDelegate(1, 0.75, true);
  Idle();
  EXPECT_TRUE(webView.scripts.empty());

  Ready();
  // On ready come the metadata, the three changes in sending order, then the acknowledgement. The
  // overlay is hidden with state 0 and the timer stopped.
  ASSERT_GE(webView.scripts.size(), 5u);
  EXPECT_TRUE(IsMetadata(webView.scripts[0]));
  const std::vector<std::string> expected{iplug::ParameterValueScript(3, 0.25),
                                          iplug::ParameterValueScript(5, 0.5),
                                          iplug::ParameterValueScript(1, 0.75), std::string(kAck)};
  EXPECT_EQ(std::vector<std::string>(webView.scripts.begin() + 1, webView.scripts.begin() + 5),
            expected);
  EXPECT_TRUE(plug().mUIOpen);
  EXPECT_EQ(updates.back(), (Update{0, 5000, ""}));
  EXPECT_FALSE(helper().Content().shown);
  EXPECT_TRUE(window.timer.pending.empty());
}

TEST_F(MacEditorTest, OnlyANewDocumentIdSendsTheMetadataAndOpensTheUIAgain)
{
  Open();
  Ready("A");
  const std::size_t afterFirst = webView.scripts.size();
  // A repeat of the same documentId, or a JSREADY without one, sends nothing at all.
  Ready("A");
  Send(R"({"msg":"JSREADY"})");
  EXPECT_EQ(webView.scripts.size(), afterFirst);
  // Clearing mUIOpen shows that only a new id sets it again.
  plug().mUIOpen = false;

  Ready("B");
  EXPECT_EQ(CountIf(IsMetadata), 2);
  EXPECT_EQ(Count(std::string(kAck)), 2);
  EXPECT_TRUE(plug().mUIOpen);
  EXPECT_EQ(plug().Readiness().mDocumentId, "B");
}

TEST_F(MacEditorTest, WithTheOverlayOffThePageLoadsWithoutOverlayOrTimer)
{
  // With the overlay off, the helper has no overlay, no update or timer is made, and the failure
  // is not kept in the record.
  host().NativeLoading().mNativeLoadingUIEnabled = false;
  Open();
  EXPECT_EQ(webView.documents.size(), 1u);
  EXPECT_FALSE(helper().HasOverlay());
  plug().OnWebViewNavigationStarted();
  plug().OnWebViewNavigationFailed("NSURLErrorDomain", -1004, false);
  Ready();
  EXPECT_TRUE(updates.empty());
  EXPECT_TRUE(window.timer.all.empty());
  EXPECT_FALSE(host().NativeLoading().mNavigationFailed);
  EXPECT_TRUE(plug().mUIOpen);
}

TEST_F(MacEditorTest, AReloadWhileReadyQueuesScriptsAndStartsANewWait)
{
  Open();
  Ready("A");
  updates.clear();
  // A start after readiness begins a new wait: one update with state 3 and the started text, and a
  // second timer with id 2.
  plug().OnWebViewNavigationStarted();
  EXPECT_EQ(updates, (std::vector<Update>{{1, 5000, kStarted}}));
  EXPECT_EQ(window.timer.pending.size(), 1u);
  EXPECT_EQ(window.timer.LastId(), 2u);
  EXPECT_TRUE(host().NativeLoading().mNavigationStarted);

  ExpectAChangeToWaitForTheNextDocument();
  // The new document's readiness hides the overlay again.
  EXPECT_EQ(updates.back(), (Update{0, 5000, ""}));
}

// Each step of a wait with what the overlay is told and the record keeps.
TEST_F(MacEditorTest, NavigationEventsFeedTheRecordAndTheOverlay)
{
  // Each step runs one navigation event and names the single overlay update it must cause.
  struct Step
  {
    const char* what;
    std::function<void(BrimelStavemark&)> run;
    Update update;
  };
  // Progress events report state 3, failures state 2. A failure without error text records
  // unknown.
  const std::vector<Step> steps{
      {"started during the wait",
       [](auto& p) { p.OnWebViewNavigationStarted(); },
       {3, 5000, kStarted}},
      {"committed",
       [](auto& p) { p.OnWebViewDocumentCommitted(); },
       {3, 5000, "WebKit committed the document; waiting for JavaScript readiness."}},
      {"finished",
       [](auto& p) { p.OnWebViewNavigationFinished(); },
       {3, 5000, "WebKit finished navigation; waiting for JavaScript readiness."}},
      {"provisional failure",
       [](auto& p) { p.OnWebViewNavigationFailed("NSURLErrorDomain", -1004, true); },
       {2, 5000, "WebKit provisional navigation failed."}},
      {"failure without text",
       [](auto& p) { p.OnWebViewNavigationFailed(nullptr, 7, false); },
       {2, 5000, "WebKit navigation failed."}},
      {"terminated before ready",
       [](auto& p) { p.OnWebViewContentProcessTerminated(); },
       {2, 5000, "The WebKit content process terminated before the UI became ready."}},
  };
  Open();
  for (const Step& step : steps)
  {
    updates.clear();
    step.run(plug());
    EXPECT_EQ(updates, std::vector<Update>{step.update}) << step.what;
  }
  // The record keeps every flag set along the way, the last failure's text and code, and state 2.
  const NativeLoadingRecord& record = host().NativeLoading();
  EXPECT_TRUE(record.mNavigationStarted && record.mNavigationCommitted &&
              record.mNavigationFinished && record.mNavigationFailed &&
              record.mContentProcessTerminated);
  EXPECT_EQ(record.mWebKitError, "unknown");
  EXPECT_EQ(record.mWebKitErrorCode, 7);
  EXPECT_EQ(record.mNativeLoadingState, 2);
  EXPECT_EQ(helper().Content().title, "UI failed to load");

  // A JSREADY after a failure still hides the panel and opens the UI; a crash after that says so.
  Ready();
  EXPECT_FALSE(helper().Content().shown);
  EXPECT_TRUE(plug().mUIOpen);
  updates.clear();
  plug().OnWebViewContentProcessTerminated();
  EXPECT_EQ(updates,
            (std::vector<Update>{
                {2, 5000, "The WebKit content process terminated after the UI became ready."}}));
}

TEST_F(MacEditorTest, ANavigationStartForgetsTheLastErrorButKeepsTheWait)
{
  Open();
  plug().OnWebViewDocumentCommitted();
  plug().OnWebViewNavigationFailed("WebKitErrorDomain", 102, false);
  // The start clears the commit flag and the error text and code but keeps the failure flag, and
  // reports state 3 within the same 5000 ms wait.
  plug().OnWebViewNavigationStarted();
  const NativeLoadingRecord& record = host().NativeLoading();
  EXPECT_TRUE(record.mNavigationFailed);
  EXPECT_FALSE(record.mNavigationCommitted);
  EXPECT_EQ(record.mWebKitError, "");
  EXPECT_EQ(record.mWebKitErrorCode, 0);
  EXPECT_EQ(updates.back(), (Update{3, 5000, kStarted}));
}

TEST_F(MacEditorTest, TheTimeoutShowsTheFailurePanelUntilTheLateReady)
{
  Open();
  // The helper's own timeout shows state 2 while the record stays at 1, and no second document is
  // loaded.
  window.timer.FirePending();
  EXPECT_EQ(helper().LoadingState(), 2);
  EXPECT_EQ(helper().Content().message,
            "JavaScript readiness (JSREADY) was not received within 5.0 seconds.");
  EXPECT_EQ(host().NativeLoading().mNativeLoadingState, 1);
  EXPECT_EQ(webView.documents.size(), 1u);

  // A late JSREADY still hides the panel, resets the helper to 0 and opens the UI.
  Ready();
  EXPECT_FALSE(helper().Content().shown);
  EXPECT_EQ(helper().LoadingState(), 0);
  EXPECT_TRUE(plug().mUIOpen);
}

TEST_F(MacEditorTest, ThePagesStartupFailureShowsTheProductText)
{
  const std::string failure =
      R"({"msg":"WEBVIEW_DIAGNOSTIC","event":"tolva-ui-startup-failed","detail":"x"})";
  Open();
  // Another event, and a message that does not parse, cause no update beyond the opening's one.
  Send(R"({"msg":"WEBVIEW_DIAGNOSTIC","event":"something-else"})");
  Send(R"({"msg":"WEBVIEW_DIAGNOSTIC","event":"tolva-ui-startup-failed")"); // not JSON
  EXPECT_EQ(updates.size(), 1u);

  // The startup-failure event shows the fixed product text in state 2 and stops the timer.
  Send(failure);
  EXPECT_EQ(updates.back(),
            (Update{2, 5000,
                    "Stavemark JavaScript initialization/parameter synchronization failed. Close "
                    "and reopen the editor."}));
  EXPECT_EQ(host().NativeLoading().mNativeLoadingState, 2);
  EXPECT_TRUE(window.timer.pending.empty());

  // With the overlay off, the same event makes no update.
  host().NativeLoading().mNativeLoadingUIEnabled = false;
  updates.clear();
  Send(failure);
  EXPECT_TRUE(updates.empty());

  // Other builds have no overlay: the message is only dispatched, and ignored.
  RecordingStavemark vst3;
  vst3.OnMessageFromWebView(failure.c_str());
  EXPECT_TRUE(vst3.scripts.empty());
}

TEST_F(MacEditorTest, KeysAreNotHandledAndNoContextMenuOpens)
{
  Open();
  Ready();
  const std::size_t scripts = webView.scripts.size();
  // Native key events are reported unhandled, and the page's key and context-menu messages send no
  // script back.
  const iplug::IKeyPress space = iplug::MakeKeyPress(32, " ", false, false, false);
  EXPECT_FALSE(plug().OnKeyDown(space));
  EXPECT_FALSE(plug().OnKeyUp(space));
  Send(R"({"msg":"SKPFUI","keyCode":32,"utf8":" ","S":false,"C":false,"A":false,"isUp":false})");
  Send(R"({"msg":"CTXMFUI","paramIdx":0,"x":10,"y":10,"dpr":2})");
  EXPECT_EQ(webView.scripts.size(), scripts);
}

TEST_F(MacEditorTest, ScriptsSentWhileNoWindowIsOpenAreDropped)
{
  // With no window open, the value is not queued at all.
  plug().SendParameterValueFromDelegate(4, 0.5, true);
  EXPECT_EQ(host().PendingScriptCount(), 0u);
  Open();
  plug().SendParameterValueFromDelegate(6, 0.5, true);
  // Opening again over an open window empties the queue, dropping 6. The value for 7 is sent after
  // CloseWindow and is dropped too, so none of the three reach the page.
  plug().OpenWindow(&window); // reopened: the queue starts empty
  plug().OnWebViewReady();
  plug().CloseWindow();
  plug().SendParameterValueFromDelegate(7, 0.5, true);
  Open();
  Ready();
  for (int paramIdx : {4, 6, 7})
    EXPECT_EQ(Count(iplug::ParameterValueScript(paramIdx, 0.5)), 0) << paramIdx;
}

TEST_F(MacEditorTest, WhileNotReadyTheNewestValueOfAParameterOrTagReplacesTheOlder)
{
  Open();
  // Parameter 3 and the learn tag are each sent twice and keep only their newest value, at the
  // newer one's place. Control 9 keeps both values, so 7 sends queue 5 scripts.
  plug().SendParameterValueFromDelegate(3, 0.1, true);
  plug().SendArbitraryMsgFromDelegate(iplug::kMsgTagLearn, 2, "{}");
  plug().SendParameterValueFromDelegate(4, 0.2, true);
  plug().SendControlValueFromDelegate(9, 0.1);
  plug().SendParameterValueFromDelegate(3, 0.3, true);
  plug().SendControlValueFromDelegate(9, 0.2);
  plug().SendArbitraryMsgFromDelegate(iplug::kMsgTagLearn, 3, "{1}");
  EXPECT_EQ(host().PendingScriptCount(), 5u);

  Ready();
  const std::vector<std::string> expected{iplug::ParameterValueScript(4, 0.2),
                                          iplug::ControlValueScript(9, 0.1),
                                          iplug::ParameterValueScript(3, 0.3),
                                          iplug::ControlValueScript(9, 0.2),
                                          iplug::ArbitraryMsgScript(iplug::kMsgTagLearn, "{1}", 3),
                                          std::string(kAck)};
  ASSERT_GT(webView.scripts.size(), expected.size());
  EXPECT_TRUE(IsMetadata(webView.scripts[0]));
  EXPECT_EQ(std::vector<std::string>(webView.scripts.begin() + 1,
                                     webView.scripts.begin() + 1 + expected.size()),
            expected);
}

TEST_F(MacEditorTest, TheQueueHoldsTheNewestScriptsOnly)
{
  Open();
  // Sending kCapacity + 76 control values drops the oldest 76, tags 0 to 75. After the metadata at
  // index 0, tag 76 comes first, and the last tag lands at index kCapacity.
  const int sent = static_cast<int>(PendingScripts::kCapacity) + 76;
  for (int ctrlTag = 0; ctrlTag < sent; ++ctrlTag)
    plug().SendControlValueFromDelegate(ctrlTag, 1.0);
  EXPECT_EQ(host().PendingScriptCount(), PendingScripts::kCapacity);
  Ready();
  EXPECT_EQ(Count(iplug::ControlValueScript(75, 1.0)), 0);
  EXPECT_EQ(webView.scripts.at(1), iplug::ControlValueScript(76, 1.0));
  EXPECT_EQ(webView.scripts.at(PendingScripts::kCapacity),
            iplug::ControlValueScript(sent - 1, 1.0));
}

TEST_F(MacEditorTest, OpeningAnOpenWindowClosesItAndLoadsThePageAgain)
{
  Open();
  plug().SendParameterValueFromDelegate(2, 0.5, true);
  Ready("A");
  ASSERT_TRUE(plug().mUIOpen);
  // A control value and a tick after readiness, so the second Open meets a ready page.
  plug().SendControlValueFromDelegate(1, 0.5);
  Idle();

  EditorHelperView* first = host().HelperView();
  // Reopening makes a new helper view, closes and reopens the web view, loads a second document,
  // empties the queue and starts a new wait.
  HostWindow* view = Open();
  EXPECT_NE(view, first);
  EXPECT_FALSE(plug().mUIOpen);
  EXPECT_EQ(webView.closes, 1);
  EXPECT_EQ(webView.opens, 2);
  EXPECT_EQ(webView.documents.size(), 2u);
  EXPECT_EQ(host().PendingScriptCount(), 0u);
  EXPECT_EQ(window.timer.pending.size(), 1u);

  Ready("A"); // the same page again: a new opening answers it in full
  EXPECT_EQ(CountIf(IsMetadata), 2);
  EXPECT_TRUE(plug().mUIOpen);
}

TEST_F(MacEditorTest, ClosingHidesTheOverlayAndLeavesTheWindow)
{
  Open();
  plug().SendParameterValueFromDelegate(2, 0.5, true);
  EXPECT_TRUE(plug().CanNavigateToURL("about:blank")); // the page's own document
  // Closing ends about:blank navigation, stops the timer, empties the queue and clears
  // mEditorInitDone.
  plug().CloseWindow();
  EXPECT_FALSE(plug().CanNavigateToURL("about:blank"));
  // The delegate hides the overlay; the helper view, leaving the window, hides it again.
  EXPECT_EQ(std::vector<Update>(updates.end() - 2, updates.end()),
            (std::vector<Update>{{0, 5000, ""}, {0, 0, ""}}));
  EXPECT_TRUE(window.timer.pending.empty());
  EXPECT_FALSE(helper().InWindow());
  EXPECT_EQ(host().PendingScriptCount(), 0u);
  EXPECT_FALSE(plug().Readiness().mEditorInitDone);
  EXPECT_EQ(webView.closes, 1);
}

TEST_F(MacEditorTest, ANewWaitForgetsWhatTheLastOneSawAndStartsOnTheOverlaysClock)
{
  Open();
  plug().OnWebViewNavigationStarted();
  plug().OnWebViewDocumentCommitted();
  plug().OnWebViewNavigationFinished();
  plug().OnWebViewNavigationFailed("NSURLErrorDomain", -1004, true);
  plug().OnWebViewContentProcessTerminated();
  plug().CloseWindow();

  // The new wait starts at the window timer's clock, 7 s on, and every flag and error from the
  // last wait are cleared.
  window.timer.now += std::chrono::seconds(7);
  Open();
  const NativeLoadingRecord& record = host().NativeLoading();
  EXPECT_EQ(record.mLoadingWaitStart, window.timer.now);
  EXPECT_FALSE(record.mNavigationStarted || record.mNavigationCommitted ||
               record.mNavigationFinished || record.mNavigationFailed ||
               record.mContentProcessTerminated);
  EXPECT_EQ(record.mWebKitError, "");
  EXPECT_EQ(record.mWebKitErrorCode, 0);
}

TEST_F(MacEditorTest, AReloadIsTimedFromItsOwnStartButANavigationDuringAWaitIsNot)
{
  using std::chrono::seconds;
  Open();
  const auto opened = window.timer.now;
  window.timer.now += seconds(1);
  // A start during the first wait keeps that wait's start time.
  plug().OnWebViewNavigationStarted(); // during the first wait
  EXPECT_EQ(host().NativeLoading().mLoadingWaitStart, opened);

  Ready();
  window.timer.now += seconds(3);
  const auto reloaded = window.timer.now;
  // After readiness a start is a reload and restarts the wait, so 5 s later the report reads 5000
  // ms rather than 9000.
  plug().OnWebViewNavigationStarted();
  EXPECT_EQ(host().NativeLoading().mLoadingWaitStart, reloaded);

  window.timer.now += seconds(5);
  window.timer.FirePending();
  EXPECT_NE(helper().Content().report.find("\nWaited: 5000 ms\n"), std::string::npos)
      << helper().Content().report;
}

TEST_F(MacEditorTest, WithTheOverlayOffANavigationStartStillQueuesScripts)
{
  host().NativeLoading().mNativeLoadingUIEnabled = false;
  Open();
  Ready("A");
  // Even with the overlay off, a navigation start after readiness holds host changes until the
  // next document is ready.
  plug().OnWebViewNavigationStarted();
  ExpectAChangeToWaitForTheNextDocument();
}
