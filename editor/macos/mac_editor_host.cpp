/*
 * Opening a window builds the helper view and marks the editor attached, and the page loader runs
 * only once the web view has also reported ready. Navigation events update the loading record and
 * the overlay, and OnWebContentLoaded releases the queued scripts and opens the UI. Every script
 * passes through one mutex-guarded queue: the main thread evaluates it directly once the page is
 * ready, and otherwise it waits for a later flush from the load or the idle tick.
 */
#include "editor/macos/mac_editor_host.h"

#include <chrono>

namespace
{

constexpr std::string_view kWaitingText = "Waiting for the WebView document to become ready.";
constexpr std::string_view kNavigationStartedText =
    "WebKit navigation started; waiting for JavaScript readiness.";
constexpr std::string_view kCommittedText =
    "WebKit committed the document; waiting for JavaScript readiness.";
constexpr std::string_view kFinishedText =
    "WebKit finished navigation; waiting for JavaScript readiness.";
constexpr std::string_view kProvisionalFailureText = "WebKit provisional navigation failed.";
constexpr std::string_view kNavigationFailureText = "WebKit navigation failed.";
constexpr std::string_view kTerminatedBeforeText =
    "The WebKit content process terminated before the UI became ready.";
constexpr std::string_view kTerminatedAfterText =
    "The WebKit content process terminated after the UI became ready.";
constexpr std::string_view kStartupFailedText =
    "Stavemark JavaScript initialization/parameter synchronization failed. Close and reopen the "
    "editor.";

// The default factory, installed by the constructor; SetHelperViewFactory can replace it.
std::unique_ptr<EditorHelperView> MakeHelperView(MacEditorHost& host, HostWindow* window)
{
  return std::make_unique<EditorHelperView>(host, window);
}

} // namespace

// The constructing thread becomes the main thread; OnMainThread compares against it to decide
// which thread may evaluate scripts.
MacEditorHost::MacEditorHost(iplug::WebViewEditorDelegate& delegate)
    : mDelegate(delegate), mMainThread(std::this_thread::get_id()),
      mHelperViewFactory(MakeHelperView)
{
}

MacEditorHost::~MacEditorHost() = default;

bool MacEditorHost::WindowOpen() const
{
  std::lock_guard lock(mPendingScriptsMutex);
  return mAcceptingScripts;
}

void MacEditorHost::SetScriptsFlowing(bool flowing)
{
  std::lock_guard lock(mPendingScriptsMutex);
  mScriptsFlowing = flowing;
}

HostWindow* MacEditorHost::OpenWindow(HostWindow* parent)
{
  // Reopening closes first, so readiness and the queued scripts start from empty.
  if (WindowOpen())
    CloseWindow();
  {
    std::lock_guard lock(mPendingScriptsMutex);
    // Set before the helper view exists, so scripts sent while it is built are queued rather than
    // dropped.
    mAcceptingScripts = true;
  }
  // Opening the web view may report it ready at once; the loader waits for the attachment.
  std::unique_ptr<EditorHelperView> helper = mHelperViewFactory(*this, parent);
  helper->CreateContents();
  mHelperView = std::move(helper);
  if (parent)
    mHelperView->AddToWindow();
  const auto width = static_cast<float>(mDelegate.GetEditorWidth());
  const auto height = static_cast<float>(mDelegate.GetEditorHeight());
  mHelperView->SetFrame({0.0, 0.0, width, height});
  mDelegate.SetWebViewBounds(0.0f, 0.0f, width, height, 1.0f);
  // Attachment is marked last; if the web view reported ready during creation, the next call runs
  // the loader now.
  ReadinessOf(mDelegate).mEditorAttached = true;
  BeginWebViewReadinessWait();
  return mHelperView.get();
}

void MacEditorHost::CloseWindow()
{
  iplug::WebViewReadiness& readiness = ReadinessOf(mDelegate);
  // OnUIClose is sent only to pair with an OnUIOpen that was sent.
  if (readiness.mUIOpenSent)
    mDelegate.OnUIClose();
  if (mNativeLoading.mNativeLoadingUIEnabled)
  {
    // Stored and pushed to the overlay, so the overlay is hidden as the web view closes.
    mNativeLoading.mNativeLoadingState = kNativeLoadingReady;
    UpdateNativeLoadingState(kNativeLoadingReady, mNativeLoading.mLoadingTimeoutMs, "");
  }
  mDelegate.CloseWebView();
  {
    std::lock_guard lock(mPendingScriptsMutex);
    // Queued scripts are discarded, and later ones are dropped until the next OpenWindow.
    mPendingScripts.Clear();
    mAcceptingScripts = false;
    mScriptsFlowing = false;
  }
  readiness.Clear();
  // The host's window may go once the editor is closed: the helper view leaves it now.
  if (mHelperView)
    mHelperView->RemoveFromSuperview();
}

void MacEditorHost::BeginWebViewReadinessWait()
{
  iplug::WebViewReadiness& readiness = ReadinessOf(mDelegate);
  // Attachment and web view readiness can arrive in either order, and whichever comes second runs
  // the loader; the done flag keeps it to once until readiness is cleared.
  if (readiness.mEditorInitDone || !mDelegate.mEditorInitFunc || !readiness.mEditorAttached ||
      !readiness.mWebViewReady)
    return;
  // Marked before the loader runs, so a nested call from the loader returns early.
  readiness.mEditorInitDone = true;
  if (mNativeLoading.mNativeLoadingUIEnabled)
  {
    mNativeLoading.BeginWait(Now());
    ShowLoadingState(kNativeLoadingWaiting, kWaitingText);
  }
  mDelegate.mEditorInitFunc();
}

void MacEditorHost::OnWebViewReady()
{
  ReadinessOf(mDelegate).mWebViewReady = true;
  BeginWebViewReadinessWait();
}

void MacEditorHost::OnWebViewNavigationStarted()
{
  // A new navigation stops direct evaluation: scripts queue again until the next
  // OnWebContentLoaded.
  SetScriptsFlowing(false);
  if (!mNativeLoading.mNativeLoadingUIEnabled)
    return;
  NativeLoadingRecord& record = mNativeLoading;
  // Starting from ready, this is a fresh load that restarts the wait clock and shows waiting;
  // during a wait it only adds a progress note.
  const bool wasReady = record.mNativeLoadingState == kNativeLoadingReady;
  if (wasReady)
    record.mLoadingWaitStart = Now();
  record.mNavigationStarted = true;
  record.mNavigationCommitted = false;
  record.mWebKitError.clear();
  record.mWebKitErrorCode = 0;
  if (wasReady)
    ShowLoadingState(kNativeLoadingWaiting, kNavigationStartedText);
  else
    UpdateNativeLoadingState(kNativeLoadingProgress, record.mLoadingTimeoutMs,
                             kNavigationStartedText);
}

void MacEditorHost::OnWebViewDocumentCommitted()
{
  NoteNavigationProgress(mNativeLoading.mNavigationCommitted, kCommittedText);
}

void MacEditorHost::OnWebViewNavigationFinished()
{
  NoteNavigationProgress(mNativeLoading.mNavigationFinished, kFinishedText);
}

void MacEditorHost::NoteNavigationProgress(bool& seen, std::string_view details)
{
  if (!mNativeLoading.mNativeLoadingUIEnabled)
    return;
  // seen is one of the record's event flags, set only while the overlay is enabled.
  seen = true;
  UpdateNativeLoadingState(kNativeLoadingProgress, mNativeLoading.mLoadingTimeoutMs, details);
}

void MacEditorHost::OnWebViewNavigationFailed(const char* errorText, int errorCode,
                                              bool provisional)
{
  if (!mNativeLoading.mNativeLoadingUIEnabled)
    return;
  mNativeLoading.mNavigationFailed = true;
  mNativeLoading.mWebKitError = errorText && *errorText ? errorText : "unknown";
  mNativeLoading.mWebKitErrorCode = errorCode;
  ShowLoadingState(kNativeLoadingFailed,
                   provisional ? kProvisionalFailureText : kNavigationFailureText);
}

void MacEditorHost::OnWebViewContentProcessTerminated()
{
  if (!mNativeLoading.mNativeLoadingUIEnabled)
    return;
  mNativeLoading.mContentProcessTerminated = true;
  // Any state other than ready counts as before readiness, an earlier failure included.
  const bool beforeReady = mNativeLoading.mNativeLoadingState != kNativeLoadingReady;
  ShowLoadingState(kNativeLoadingFailed,
                   beforeReady ? kTerminatedBeforeText : kTerminatedAfterText);
}

void MacEditorHost::OnPageStartupFailed()
{
  if (mNativeLoading.mNativeLoadingUIEnabled)
    ShowLoadingState(kNativeLoadingFailed, kStartupFailedText);
}

void MacEditorHost::ShowLoadingState(int state, std::string_view details)
{
  // Unlike UpdateNativeLoadingState, this also stores the state in the record, which the
  // navigation-start and termination handlers read back.
  mNativeLoading.mNativeLoadingState = state;
  UpdateNativeLoadingState(state, mNativeLoading.mLoadingTimeoutMs, details);
}

void MacEditorHost::OnWebContentLoaded()
{
  iplug::WebViewReadiness& readiness = ReadinessOf(mDelegate);
  // A repeat is skipped only once the UI has been opened; a load after readiness was cleared runs
  // in full.
  if (readiness.mPageReady && readiness.mUIOpenSent)
    return;
  readiness.mPageReady = true;
  // Set before the sends below, so they evaluate at once rather than queue.
  SetScriptsFlowing(true);
  if (mNativeLoading.mNativeLoadingUIEnabled)
    ShowLoadingState(kNativeLoadingReady, "");
  EvaluateParamsMetadata(mDelegate);
  FlushPendingJavaScript();
  QueueOrEvaluateJavaScript(kAckScript);
  if (!readiness.mUIOpenSent)
  {
    readiness.mUIOpenSent = true;
    mDelegate.OnUIOpen();
  }
}

void MacEditorHost::QueueOrEvaluateJavaScript(std::string_view script)
{
  std::lock_guard lock(mPendingScriptsMutex);
  if (!mAcceptingScripts)
    return;
  if (mScriptsFlowing && OnMainThread())
  {
    // Scripts another thread queued meanwhile go first.
    EvaluateQueuedLocked();
    mDelegate.EvaluateJavaScript(script);
    return;
  }
  // Replacement applies only before readiness: for example, two queued "SPVFD(3," scripts leave
  // only the second, while another thread's scripts queued during flow keep every entry.
  mPendingScripts.Push(script, /*replaceSameTarget*/ !mScriptsFlowing);
}

void MacEditorHost::FlushPendingJavaScript()
{
  // Off the main thread nothing is evaluated; the queue waits for the main thread's next idle tick
  // or load.
  if (!OnMainThread())
    return;
  std::lock_guard lock(mPendingScriptsMutex);
  if (mScriptsFlowing)
    EvaluateQueuedLocked();
}

void MacEditorHost::EvaluateQueuedLocked()
{
  // TakeAll empties the queue first, so each script is evaluated once.
  for (const std::string& script : mPendingScripts.TakeAll())
    mDelegate.EvaluateJavaScript(script);
}

void MacEditorHost::OnIdle()
{
  FlushPendingJavaScript();
}

std::chrono::steady_clock::time_point MacEditorHost::Now()
{
  // The helper view's clock, when there is one, keeps the wait starts on the overlay timer's
  // clock.
  return mHelperView ? mHelperView->Now() : std::chrono::steady_clock::now();
}

void MacEditorHost::UpdateNativeLoadingState(int state, int timeoutMs, std::string_view details)
{
  if (mHelperView)
    mHelperView->UpdateNativeLoadingState(state, timeoutMs, details);
}

std::size_t MacEditorHost::PendingScriptCount() const
{
  std::lock_guard lock(mPendingScriptsMutex);
  return mPendingScripts.Size();
}
