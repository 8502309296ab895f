#pragma once

#include "editor/macos/editor_helper_view.h"
#include "editor/macos/native_loading.h"
#include "editor/macos/pending_scripts.h"
#include "platform/editor/web_view_delegate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

// The editor host of the macOS build. Scripts for the page wait in a queue until the page has
// reported ready; the page loader runs once the editor view is attached and the web view
// exists; the helper view's loading overlay shows the wait and turns into a failure panel; the
// web view's navigation events feed the diagnostics record.
//
// Every callback runs on the main thread, the thread that built the host. Scripts may be sent
// from any thread, but only the main thread evaluates them: other threads queue theirs and the
// next idle tick passes them on. Scripts sent while no window is open are dropped.
class MacEditorHost final : public iplug::WebViewEditorHost
{
public:
  // Makes the helper view for an opening of the editor in window.
  using HelperViewFactory =
      std::function<std::unique_ptr<EditorHelperView>(MacEditorHost& host, HostWindow* window)>;

  // The script that stops the page's readiness ping.
  static constexpr std::string_view kAckScript = "try { window.IPlugJsAck = 1; } catch (e) {}";

  explicit MacEditorHost(iplug::WebViewEditorDelegate& delegate);
  ~MacEditorHost() override;

  // Returns the helper view; a window that is open already is closed first, so the page loads
  // again.
  HostWindow* OpenWindow(HostWindow* parent) override;
  void CloseWindow() override;
  void OnWebViewReady() override;
  void OnWebViewNavigationStarted() override;
  void OnWebViewDocumentCommitted() override;
  void OnWebViewNavigationFinished() override;
  void OnWebViewNavigationFailed(const char* errorText, int errorCode, bool provisional) override;
  void OnWebViewContentProcessTerminated() override;
  // Once per document: hides the overlay, sends the parameter metadata, then the queued
  // scripts, acknowledges the readiness and opens the UI.
  void OnWebContentLoaded() override;
  void SendScript(std::string_view script) override { QueueOrEvaluateJavaScript(script); }
  void OnIdle() override;

  // Runs the page loader once the editor is attached and the web view ready, starting the
  // overlay's wait.
  void BeginWebViewReadinessWait();
  void QueueOrEvaluateJavaScript(std::string_view script);
  // Main thread, page ready: evaluates the queued scripts in arrival order.
  void FlushPendingJavaScript();
  // Passes the state to the helper view's overlay, when there is a helper view.
  void UpdateNativeLoadingState(int state, int timeoutMs, std::string_view details);
  // The page reported that its start-up failed: the failure panel.
  void OnPageStartupFailed();

  NativeLoadingRecord& NativeLoading() { return mNativeLoading; }
  const NativeLoadingRecord& NativeLoading() const { return mNativeLoading; }
  iplug::WebViewEditorDelegate& Delegate() { return mDelegate; }
  EditorHelperView* HelperView() { return mHelperView.get(); }
  std::size_t PendingScriptCount() const;
  void SetHelperViewFactory(HelperViewFactory factory) { mHelperViewFactory = std::move(factory); }

private:
  bool OnMainThread() const { return std::this_thread::get_id() == mMainThread; }
  bool WindowOpen() const;
  // The overlay's clock, which its readiness timer runs on.
  std::chrono::steady_clock::time_point Now();
  void SetScriptsFlowing(bool flowing);
  // With mPendingScriptsMutex held.
  void EvaluateQueuedLocked();
  // The overlay's state for a wait or a failure, with the record's timeout.
  void ShowLoadingState(int state, std::string_view details);
  // A navigation event of the current wait, shown as a progress note.
  void NoteNavigationProgress(bool& seen, std::string_view details);

  iplug::WebViewEditorDelegate& mDelegate;
  const std::thread::id mMainThread;
  HelperViewFactory mHelperViewFactory;
  std::unique_ptr<EditorHelperView> mHelperView;
  NativeLoadingRecord mNativeLoading;

  mutable std::mutex mPendingScriptsMutex;
  PendingScripts mPendingScripts; // under the mutex
  bool mAcceptingScripts = false; // under the mutex: a window is open
  bool mScriptsFlowing = false;   // under the mutex: the page is ready
};
