/*
 * Exercises the macOS editor's helper view, which holds the web view and a native loading overlay,
 * in a test window whose timer and pasteboard the tests drive by hand. UpdateNativeLoadingState
 * moves the overlay between waiting, progress, failed and ready. A wait starts one timer, and when
 * that timer fires the load fails with a report. The report text comes from
 * BuildWebViewDiagnostics over the host's NativeLoadingRecord. LayOutLoadingOverlay is checked on
 * its own, as a function of bounds and state only.
 */
#include "config/build_identity.h"
#include "editor/macos/editor_helper_view.h"
#include "editor/macos/loading_overlay_layout.h"
#include "editor/macos/mac_editor_host.h"
#include "editor/macos/native_loading.h"
#include "overlay_fakes.h"
#include "platform/utf8.h"
#include "platform/webview/recording_web_view.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

// A helper view made as the macOS editor makes it, on a window with a manual timer.
class LoadingOverlayTest : public testing::Test
{
protected:
  LoadingOverlayTest()
  {
    // The overlay is enabled before CreateContents, so the helper builds its overlay then.
    host.NativeLoading().mNativeLoadingUIEnabled = true;
    view.CreateContents();
  }

  iplug::RecordingWebView webView;
  OverlayHostWindow window{&webView};
  iplug::WebViewEditorDelegate delegate{4, 800, 600, kAAXMacIdentity};
  MacEditorHost host{delegate};
  EditorHelperView view{host, &window};
};

bool IsWholeUtf8(std::string_view text)
{
  // Steps one UTF-8 sequence at a time; a length of 0 marks a broken or cut sequence, so text cut
  // inside a character fails.
  for (std::size_t at = 0; at < text.size();)
  {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

} // namespace

TEST_F(LoadingOverlayTest, TheHelperOpensTheWebViewInsideItselfWithAHiddenOverlay)
{
  EXPECT_EQ(webView.Owner(), &delegate);
  EXPECT_EQ(view.Frame(), (ViewRect{0, 0, 800, 600}));
  EXPECT_EQ(webView.openBounds.width, 800.0f);
  EXPECT_TRUE(view.HasOverlay());
  EXPECT_FALSE(view.Content().shown);
  // Before joining a window, the view reports 72 dpi and not being in a window.
  EXPECT_EQ(view.GetDpi(), 72u);
  EXPECT_FALSE(view.InWindow());
}

TEST_F(LoadingOverlayTest, TheTimeoutIsAtLeastATenthOfASecondAndNamedInTheFailure)
{
  struct Case
  {
    int timeoutMs;
    double seconds;
    const char* text;
  };
  // The timer runs for the timeout but at least 100 ms, and the message shows seconds with one
  // decimal: 50 ms waits 0.1 s, and 1234 ms waits 1.234 s but reads 1.2.
  for (const Case& c : {Case{50, 0.1, "0.1"}, Case{5000, 5.0, "5.0"}, Case{1234, 1.234, "1.2"}})
  {
    view.UpdateNativeLoadingState(kNativeLoadingWaiting, c.timeoutMs, "waiting");
    EXPECT_TRUE(view.Content().shown);
    EXPECT_TRUE(view.Content().spinning);
    EXPECT_EQ(view.Content().title, "Loading UI\u2026");
    ASSERT_EQ(window.timer.pending.size(), 1u);
    // The pending entry is a timer id that indexes the record of all timers made, which keeps each
    // timer's interval.
    EXPECT_DOUBLE_EQ(window.timer.all.at(window.timer.pending[0]).seconds, c.seconds);

    window.timer.FirePending();
    EXPECT_EQ(view.LoadingState(), kNativeLoadingFailed);
    EXPECT_FALSE(view.Content().spinning);
    EXPECT_EQ(view.Content().title, "UI failed to load");
    EXPECT_EQ(view.Content().message, std::string("JavaScript readiness (JSREADY) was not received "
                                                  "within ") +
                                          c.text + " seconds.");
    // The report begins with a Reason line carrying the same message.
    EXPECT_EQ(view.Content().report.rfind(std::string("Reason: ") + view.Content().message, 0), 0u);
  }
}

TEST_F(LoadingOverlayTest, AProgressNoteNeitherRestartsNorStopsTheTimer)
{
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "waiting");
  const auto timer = window.timer.pending.at(0);
  // A progress note keeps the running timer, the wait's details and its 5000 ms timeout; its own
  // 100 ms and text change none of them.
  view.UpdateNativeLoadingState(kNativeLoadingProgress, 100, "committed");
  EXPECT_EQ(window.timer.pending, std::vector{timer});
  EXPECT_EQ(view.LoadingDetails(), "waiting");
  EXPECT_EQ(view.TimeoutMs(), 5000);
  window.timer.FirePending();
  EXPECT_EQ(view.LoadingState(), kNativeLoadingFailed);
}

TEST_F(LoadingOverlayTest, ATimerOfAReplacedWaitDoesNothing)
{
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "first");
  const auto first = window.timer.pending.at(0);
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "second");
  // The first timer fires after a second wait replaced it and changes nothing, so only the current
  // wait's timer can fail the load.
  window.timer.Fire(first);
  EXPECT_EQ(view.LoadingState(), kNativeLoadingWaiting);
  EXPECT_TRUE(view.Content().spinning);

  const auto second = window.timer.pending.at(0);
  // Ready ends the wait, so its timer firing late does not turn ready into failed.
  view.UpdateNativeLoadingState(kNativeLoadingReady, 0, "");
  window.timer.Fire(second);
  EXPECT_EQ(view.LoadingState(), kNativeLoadingReady);
  EXPECT_FALSE(view.Content().shown);
}

TEST_F(LoadingOverlayTest, AFailureStopsTheTimerAndANewWaitStartsAnother)
{
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "waiting");
  // A failure reported directly stops the timer. With empty details the message is empty and the
  // report's Reason line is bare.
  view.UpdateNativeLoadingState(kNativeLoadingFailed, 5000, "");
  EXPECT_TRUE(window.timer.pending.empty());
  EXPECT_EQ(view.Content().message, "");
  EXPECT_EQ(view.Content().report.rfind("Reason: \nHost: ", 0), 0u);

  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "again");
  EXPECT_EQ(window.timer.pending.size(), 1u);
  EXPECT_TRUE(view.Content().spinning);
  EXPECT_EQ(view.Content().title, "Loading UI\u2026");
}

TEST_F(LoadingOverlayTest, CopyingPutsTheReportOnThePasteboardOnceThereIsOne)
{
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "waiting");
  // While still waiting there is no report, so copying leaves the pasteboard alone.
  view.CopyDebugInfo();
  EXPECT_EQ(window.pasteboard.clears, 0);

  window.pasteboard.text = "earlier";
  // The timeout builds the report. Copying then clears the pasteboard once and replaces the
  // earlier text with the report.
  window.timer.FirePending();
  view.CopyDebugInfo();
  EXPECT_EQ(window.pasteboard.clears, 1);
  EXPECT_EQ(window.pasteboard.text, view.Content().report);
  EXPECT_EQ(window.pasteboard.text, view.DebugInfo());
}

TEST_F(LoadingOverlayTest, TheReportNamesTheHostTheViewAndTheRecord)
{
  // Starting the wait on the record gives the report a Waited time. The flags and the error fill
  // the navigation lines.
  host.NativeLoading().BeginWait(Clock::now());
  host.NativeLoading().mNavigationStarted = true;
  host.NativeLoading().mNavigationFailed = true;
  host.NativeLoading().mWebKitError = "NSURLErrorDomain";
  host.NativeLoading().mWebKitErrorCode = -1004;
  view.AddToWindow();
  view.UpdateNativeLoadingState(kNativeLoadingFailed, 5000, "WebKit navigation failed.");

  const std::string& report = *view.DebugInfo();
  // The Waited value depends on real time, so the first check ends at its label and the second
  // starts at the ms unit after it.
  EXPECT_EQ(report.rfind("Reason: WebKit navigation failed.\n"
                         "Host: Pro Tools (PID 4242)\n"
                         "macOS: Version 14.5 (Build 23F79)\n"
                         "Editor attached to window: yes\n"
                         "WebView frame: 800 x 600\n"
                         "Waited: ",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find(" ms\nNavigation started: yes\nNavigation committed: no\n"
                        "Navigation finished: no\nNavigation failure reported: yes\n"
                        "Content process terminated: no\nWebKit error: NSURLErrorDomain (-1004)"),
            std::string::npos)
      << report;
}

TEST_F(LoadingOverlayTest, TheReportSaysWhetherTheViewIsInAWindow)
{
  struct Case
  {
    const char* what;
    std::function<void(EditorHelperView&)> place;
    const char* attached;
  };
  // The line follows where the view is now: added then removed reads no.
  const std::vector<Case> cases{
      {"never added", [](EditorHelperView&) {}, "no"},
      {"added", [](EditorHelperView& v) { v.AddToWindow(); }, "yes"},
      {"added, then removed",
       [](EditorHelperView& v)
       {
         v.AddToWindow();
         v.RemoveFromSuperview();
       },
       "no"},
  };
  for (const Case& c : cases)
  {
    EditorHelperView placed{host, &window};
    placed.CreateContents();
    c.place(placed);
    placed.UpdateNativeLoadingState(kNativeLoadingFailed, 5000, "failed");
    EXPECT_NE(
        placed.DebugInfo()->find(std::string("\nEditor attached to window: ") + c.attached + "\n"),
        std::string::npos)
        << c.what << ": " << *placed.DebugInfo();
  }

  // A view opened without a window to join is not in one either.
  EditorHelperView orphan{host, nullptr};
  orphan.CreateContents();
  orphan.AddToWindow();
  orphan.UpdateNativeLoadingState(kNativeLoadingFailed, 5000, "failed");
  EXPECT_NE(orphan.DebugInfo()->find("\nEditor attached to window: no\n"), std::string::npos);
}

TEST_F(LoadingOverlayTest, WithoutServicesThereIsNoTimeoutAndNothingToCopyTo)
{
  OverlayHostWindow bare{&webView, /*offersServices*/ false};
  EditorHelperView plain{host, &bare};
  plain.CreateContents();
  // In a window without services, waiting starts no timer and copying has no pasteboard to write
  // to, yet the report is still built.
  plain.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "waiting");
  EXPECT_FALSE(plain.TimerRunning());
  plain.UpdateNativeLoadingState(kNativeLoadingFailed, 5000, "failed");
  plain.CopyDebugInfo();
  EXPECT_NE(plain.DebugInfo()->find("\nHost: "), std::string::npos);
}

TEST_F(LoadingOverlayTest, LeavingTheWindowHidesTheOverlayAndStopsTheTimer)
{
  view.AddToWindow();
  view.UpdateNativeLoadingState(kNativeLoadingWaiting, 5000, "waiting");
  // Removal stops the pending timer and hides the overlay, so no timeout fires for a view that has
  // left the window.
  view.RemoveFromSuperview();
  EXPECT_TRUE(window.timer.pending.empty());
  EXPECT_FALSE(view.Content().shown);
  EXPECT_FALSE(view.InWindow());
}

TEST(WebViewDiagnostics, AFreshRecordHasNothingToReport)
{
  // A default record reports a wait of 0 ms, every event as no, and the error as none with code 0.
  EXPECT_EQ(BuildWebViewDiagnostics(NativeLoadingRecord{}, Clock::now()),
            "Waited: 0 ms\nNavigation started: no\nNavigation committed: no\n"
            "Navigation finished: no\nNavigation failure reported: no\n"
            "Content process terminated: no\nWebKit error: none (0)");
}

TEST(WebViewDiagnostics, TheWaitIsCountedFromItsStart)
{
  NativeLoadingRecord record;
  const auto start = Clock::now();
  record.BeginWait(start);
  // The wait is reported as the time from BeginWait to the given now: 1500 ms here.
  EXPECT_EQ(BuildWebViewDiagnostics(record, start + std::chrono::milliseconds(1500))
                .rfind("Waited: 1500 ms\n", 0),
            0u);
}

TEST(WebViewDiagnostics, ALongErrorIsCutOnACharacterBoundary)
{
  // Fills the error with characters of 1, 2, 3 and 4 bytes past 2000 bytes. The report must end
  // within one character of kMaxWebViewDiagnosticsLength, never inside a character, and still
  // start with the Waited line.
  for (const std::string character : {"e", "\u00e9", "\u20ac", "\U0001F600"})
  {
    NativeLoadingRecord record;
    record.mNavigationFailed = true;
    record.mWebKitErrorCode = 3;
    while (record.mWebKitError.size() < 2000)
      record.mWebKitError += character;
    const std::string text = BuildWebViewDiagnostics(record, Clock::now());
    EXPECT_LE(text.size(), kMaxWebViewDiagnosticsLength);
    EXPECT_GT(text.size(), kMaxWebViewDiagnosticsLength - character.size());
    EXPECT_TRUE(IsWholeUtf8(text)) << character;
    EXPECT_EQ(text.rfind("Waited: 0 ms\n", 0), 0u);
  }
}

// For failed and ready states the rows are placed from the view size. At 800 x 600 the title is at
// y 522 and the message at 474, and the report spans y 72 with height 370 (600 - 230). The report
// text is 20 narrower than its scroll view, and the 140-wide button is centered at (800 - 140) / 2
// = 330. The side margin is 60 at 800 wide, 32 at 500 and 0 at 300.
TEST(LoadingOverlayLayout, RowsFollowTheViewSize)
{
  struct Case
  {
    ViewRect bounds;
    int state;
    LoadingOverlayLayout expected;
  };
  const ViewRect none;
  // Rows a state does not show are empty rects. Waiting shows only a 24-square spinner centered at
  // x (800 - 24) / 2 = 388 and a title row.
  const std::vector<Case> cases{
      {{0, 0, 800, 600},
       kNativeLoadingFailed,
       {{0, 0, 800, 600},
        false,
        none,
        {60, 522, 680, 28},
        {60, 474, 680, 42},
        {60, 72, 680, 370},
        {0, 0, 660, 370},
        {330, 28, 140, 32}}},
      {{0, 0, 300, 300},
       kNativeLoadingFailed,
       {{0, 0, 300, 300},
        false,
        none,
        {0, 222, 300, 28},
        {0, 174, 300, 42},
        {0, 72, 300, 90},
        {0, 0, 280, 90},
        {80, 28, 140, 32}}},
      {{0, 0, 500, 400},
       kNativeLoadingReady,
       {{0, 0, 500, 400},
        false,
        none,
        {32, 322, 436, 28},
        {32, 274, 436, 42},
        {32, 72, 436, 170},
        {0, 0, 416, 170},
        {180, 28, 140, 32}}},
      {{0, 0, 800, 600},
       kNativeLoadingWaiting,
       {{0, 0, 800, 600}, true, {388, 308, 24, 24}, {60, 268, 680, 26}, none, none, none, none}},
  };
  for (const Case& c : cases)
  {
    const LoadingOverlayLayout layout = LayOutLoadingOverlay(c.bounds, c.state);
    const auto rows = [](const LoadingOverlayLayout& l)
    {
      return std::vector<ViewRect>{l.overlay,      l.spinner,    l.title, l.message,
                                   l.reportScroll, l.reportText, l.button};
    };
    // The waiting flag is compared apart; the rects are gathered into one vector so a mismatch
    // prints the whole layout.
    EXPECT_EQ(layout.waiting, c.expected.waiting);
    EXPECT_EQ(rows(layout), rows(c.expected)) << c.bounds.width << " x " << c.bounds.height;
  }
}
