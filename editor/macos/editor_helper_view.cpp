/*
 * Implements the macOS editor's helper view model. It forwards window queries to the host window
 * while attached and drives the loading overlay. UpdateNativeLoadingState switches between hidden,
 * waiting and failed. Waiting shows a spinner and schedules a one-shot timer, which LoadTimedOut
 * turns into a failure if the wait is still current. Failure builds a debug report from process
 * facts, web view bounds and diagnostics; CopyDebugInfo puts that report on the pasteboard. After
 * every change, OverlayChanged hands the current content to the window's overlay display.
 */
#include "editor/macos/editor_helper_view.h"

#include "editor/macos/loading_overlay_look.h"
#include "editor/macos/mac_editor_host.h"
#include "editor/macos/native_loading.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace
{

// Lower limit on the readiness timeout, in milliseconds.
constexpr int kMinTimeoutMs = 100;

// printf's %.Nf in the C locale, whatever the process's locale.
std::string Fixed(double value, int decimals)
{
  // Room for the 309 integer digits of the largest double, plus a sign, a point and the few
  // decimals used here.
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, decimals);
  return std::string(digits, result.ptr);
}

std::string TimeoutText(int timeoutMs)
{
  // For example, 2500 ms reads "2.5 seconds".
  return "JavaScript readiness (JSREADY) was not received within " + Fixed(timeoutMs / 1000.0, 1) +
         " seconds.";
}

} // namespace

EditorHelperView::EditorHelperView(MacEditorHost& host, HostWindow* window)
    : mHost(host),
      mWindow(window), mFrame{0.0, 0.0, static_cast<double>(host.Delegate().GetEditorWidth()),
                              static_cast<double>(host.Delegate().GetEditorHeight())}
{
}

void EditorHelperView::CreateContents()
{
  iplug::WebViewEditorDelegate& delegate = mHost.Delegate();
  // The web view fills the view's whole frame, at scale 1.
  delegate.OpenWebView(this, 0.0f, 0.0f, static_cast<float>(mFrame.width),
                       static_cast<float>(mFrame.height), 1.0f);
  // Recorded because OpenWebView may fail to open one; BuildReport reads the web view's bounds
  // only when it did open.
  mHasWebView = delegate.IsWebViewOpen();
  if (mHost.NativeLoading().mNativeLoadingUIEnabled)
    EnsureLoadingOverlay();
}

EditorHelperView::~EditorHelperView()
{
  CancelLoadingTimer();
}

unsigned EditorHelperView::GetDpi()
{
  // Once RemoveFromSuperview has cleared mWindow, this and the other pass-throughs return their
  // defaults.
  return mWindow ? mWindow->GetDpi() : 0;
}

HostWindow* EditorHelperView::GetRootOwner()
{
  return mWindow ? mWindow->GetRootOwner() : nullptr;
}

bool EditorHelperView::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
  return mWindow && mWindow->PostMessage(message, wParam, lParam);
}

void EditorHelperView::Resize(int width, int height)
{
  if (mWindow)
    mWindow->Resize(width, height);
}

iplug::WebViewBackend* EditorHelperView::GetWebViewBackend()
{
  return mWindow ? mWindow->GetWebViewBackend() : nullptr;
}

iplug::WebKitPort* EditorHelperView::GetWebKitPort()
{
  return mWindow ? mWindow->GetWebKitPort() : nullptr;
}

const EditorOverlayServices* EditorHelperView::GetEditorOverlayServices()
{
  return mWindow ? mWindow->GetEditorOverlayServices() : nullptr;
}

void EditorHelperView::AddToWindow()
{
  // The view counts as attached only when it was made with a window.
  mInWindow = mWindow != nullptr;
}

void EditorHelperView::RemoveFromSuperview()
{
  // Hiding the overlay first lets its timer be cancelled while the window's timer service can
  // still be reached; once mWindow is cleared, GetEditorOverlayServices returns null in this
  // class.
  UpdateNativeLoadingState(kNativeLoadingReady, 0, "");
  mInWindow = false;
  mWindow = nullptr;
}

void EditorHelperView::EnsureLoadingOverlay()
{
  if (mOverlayBuilt)
    return;
  // Set before OverlayChanged, so the overlay counts as built even when no display is offered yet.
  mOverlayBuilt = true;
  OverlayChanged();
}

void EditorHelperView::OverlayChanged()
{
  const EditorOverlayServices* services = GetEditorOverlayServices();
  if (!services || !services->display)
    return;
  // The copy button appears only on the failure panel, never next to the spinner or on a hidden
  // overlay.
  const bool buttonShown = mContent.shown && mLoadingState != kNativeLoadingWaiting;
  services->display->ShowLoadingOverlay(
      {.state = mLoadingState,
       .shown = mContent.shown,
       .spinning = mContent.spinning,
       .title = mContent.title,
       .message = mContent.message,
       .report = mContent.report,
       .copyDebugInfo = buttonShown ? std::function<void()>([this] { CopyDebugInfo(); })
                                    : std::function<void()>()});
}

void EditorHelperView::CancelLoadingTimer()
{
  // The id is cleared first, so TimerRunning reports false even when no timer service is left to
  // cancel the timer.
  const MainThreadOneShotTimer::TimerId timer = mLoadingTimer;
  mLoadingTimer = 0;
  if (timer == 0)
    return;
  if (const EditorOverlayServices* services = GetEditorOverlayServices();
      services && services->timer)
    services->timer->Cancel(timer);
}

void EditorHelperView::UpdateNativeLoadingState(int state, int timeoutMs, std::string_view details)
{
  // Progress updates leave both the overlay and the timer as they are.
  if (state == kNativeLoadingProgress)
    return;
  if (state == kNativeLoadingReady)
  {
    CancelLoadingTimer();
    mLoadingState = kNativeLoadingReady;
    mContent.spinning = false;
    mContent.shown = false;
    OverlayChanged();
    return;
  }

  // Building the overlay here lets a wait or a failure show even when native loading was disabled
  // when the view was created.
  EnsureLoadingOverlay();
  CancelLoadingTimer();
  mLoadingState = state;
  // For example, a timeoutMs of 0 becomes 100, and the timer fires after 0.1 s.
  mTimeoutMs = std::max(timeoutMs, kMinTimeoutMs);
  mLoadingDetails = details;
  mContent.shown = true;
  if (state == kNativeLoadingWaiting)
  {
    mContent.title = kLoadingTitle;
    mContent.message.clear();
    mContent.report.clear();
    mContent.spinning = true;
    const EditorOverlayServices* services = GetEditorOverlayServices();
    // Without a timer service the spinner stays up until another state arrives.
    if (services && services->timer)
      mLoadingTimer = services->timer->ScheduleOnce(mTimeoutMs / 1000.0,
                                                    [this](MainThreadOneShotTimer::TimerId timer)
                                                    { LoadTimedOut(timer); });
  }
  else
  {
    CancelLoadingTimer();
    mContent.spinning = false;
    mContent.title = kLoadFailedTitle;
    mContent.message = mLoadingDetails;
    // Kept in mDebugInfo so that the copy button copies the same text the panel shows.
    mDebugInfo = BuildReport();
    mContent.report = *mDebugInfo;
  }
  OverlayChanged();
}

void EditorHelperView::LoadTimedOut(MainThreadOneShotTimer::TimerId timer)
{
  // Id 0 is never a live timer. A different id belongs to a timer that has been replaced. Any
  // state other than waiting means a ready or failure state already arrived.
  if (timer == 0 || timer != mLoadingTimer || mLoadingState != kNativeLoadingWaiting)
    return;
  // Cleared before the failure call, so its CancelLoadingTimer does not try to cancel the timer
  // that is firing.
  mLoadingTimer = 0;
  UpdateNativeLoadingState(kNativeLoadingFailed, mTimeoutMs, TimeoutText(mTimeoutMs));
}

void EditorHelperView::CopyDebugInfo()
{
  if (!mDebugInfo)
    return;
  const EditorOverlayServices* services = GetEditorOverlayServices();
  if (!services || !services->pasteboard)
    return;
  services->pasteboard->ClearContents();
  services->pasteboard->PutPlainText(*mDebugInfo);
}

std::chrono::steady_clock::time_point EditorHelperView::Now()
{
  const EditorOverlayServices* services = GetEditorOverlayServices();
  return services && services->timer ? services->timer->Now() : std::chrono::steady_clock::now();
}

std::string EditorHelperView::BuildReport()
{
  // The system source is used when the window offers no process facts; it lives only for this
  // call.
  SystemProcessFacts systemFacts;
  const EditorOverlayServices* services = GetEditorOverlayServices();
  ProcessFactsSource& source =
      services && services->processFacts ? *services->processFacts : systemFacts;
  const ProcessFacts facts = source.ReadProcessFacts();

  const iplug::WebViewEditorDelegate& delegate = mHost.Delegate();
  iplug::WebViewBounds webView;
  // The bounds stay default-constructed when no web view opened or it has since closed.
  if (mHasWebView && delegate.IsWebViewOpen())
    webView = delegate.GetWebViewBounds();

  std::string report = "Reason: " + mLoadingDetails;
  report += "\nHost: " + facts.hostName + " (PID " + std::to_string(facts.processId) + ")";
  report += "\nmacOS: " + facts.osVersion;
  report += "\nEditor attached to window: ";
  report += InWindow() ? "yes" : "no";
  report += "\nWebView frame: " + Fixed(webView.width, 0) + " x " + Fixed(webView.height, 0);
  report += "\n" + BuildWebViewDiagnostics(mHost.NativeLoading(), Now());
  return report;
}
