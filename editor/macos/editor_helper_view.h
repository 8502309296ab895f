#pragma once

#include "editor/macos/loading_overlay_layout.h"
#include "platform/editor/overlay_services.h"
#include "platform/webview/host_window.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class MacEditorHost;

// What the loading overlay shows: with the spinner the title alone; in the failure panel the
// title, the message, the report and the "Copy debug info" button.
struct LoadingOverlayContent
{
  bool shown = false;
  bool spinning = false;
  std::string title;
  std::string message;
  std::string report;
};

// The view the macOS editor hands to the host: the web view and, above it, the loading overlay
// that covers the editor until the page reports ready, turning into a failure panel when
// loading fails or the readiness timer runs out. A portable model of the Cocoa view in glue/,
// which shows Content() laid out by LayOutLoadingOverlay for its bounds. To the web view it is
// the window it opens in: what the host's window offers (the platform, the overlay's services)
// passes through. Main thread.
class EditorHelperView : public HostWindow
{
public:
  // Sizes itself to the editor; window is the host window it is about to join.
  EditorHelperView(MacEditorHost& host, HostWindow* window);
  virtual ~EditorHelperView();

  EditorHelperView(const EditorHelperView&) = delete;
  EditorHelperView& operator=(const EditorHelperView&) = delete;

  // --- The host window's, passed through (defaults once the view left its window)
  unsigned GetDpi() override;
  HostWindow* GetRootOwner() override;
  bool PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void Resize(int width, int height) override;
  iplug::WebViewBackend* GetWebViewBackend() override;
  iplug::WebKitPort* GetWebKitPort() override;
  const EditorOverlayServices* GetEditorOverlayServices() override;

  // --- View
  // Opens the web view inside itself (its first subview), on the platform this view offers as
  // a window, then, with the overlay enabled, builds the overlay, hidden. Once, right after the
  // view is made (a subclass is complete by then).
  void CreateContents();
  // Joins the window it was made for.
  virtual void AddToWindow();
  // Leaves it: the overlay is hidden and its timer stopped first.
  virtual void RemoveFromSuperview();
  // Whether the view is in a window: the report's "Editor attached to window".
  virtual bool InWindow() const { return mInWindow; }
  void SetFrame(const ViewRect& frame) { mFrame = frame; }
  const ViewRect& Frame() const { return mFrame; }

  // --- Loading overlay
  // The overlay's state machine (NativeLoadingState): 3 changes nothing; 0 hides the overlay;
  // 1 shows the spinner and starts the readiness timer (timeoutMs, at least 100); any other
  // state shows the failure panel with details and the report.
  virtual void UpdateNativeLoadingState(int state, int timeoutMs, std::string_view details);
  // The readiness timer fired: only the current timer of a wait still going on fails it.
  void LoadTimedOut(MainThreadOneShotTimer::TimerId timer);
  // Puts the last report on the pasteboard; nothing before the first failure.
  void CopyDebugInfo();
  // The time on the overlay's clock: its timer's, or the steady clock without one.
  std::chrono::steady_clock::time_point Now();

  bool HasOverlay() const { return mOverlayBuilt; }
  int LoadingState() const { return mLoadingState; }
  int TimeoutMs() const { return mTimeoutMs; }
  bool TimerRunning() const { return mLoadingTimer != 0; }
  const std::string& LoadingDetails() const { return mLoadingDetails; }
  const std::optional<std::string>& DebugInfo() const { return mDebugInfo; }
  const LoadingOverlayContent& Content() const { return mContent; }

protected:
  // What the overlay shows or its layout changed; the Cocoa view shows it at once. Here it goes
  // to the window's overlay display, when it offers one.
  virtual void OverlayChanged();

private:
  void EnsureLoadingOverlay();
  void CancelLoadingTimer();
  std::string BuildReport();

  MacEditorHost& mHost;
  HostWindow* mWindow;
  bool mInWindow = false;
  bool mHasWebView = false;
  ViewRect mFrame;
  bool mOverlayBuilt = false;
  LoadingOverlayContent mContent;
  MainThreadOneShotTimer::TimerId mLoadingTimer = 0;
  std::string mLoadingDetails;
  std::optional<std::string> mDebugInfo;
  int mLoadingState = 0;
  int mTimeoutMs = 100;
};
