#pragma once

#include <chrono>
#include <optional>
#include <string>

// The macOS editor's view of its loading overlay.
enum NativeLoadingState
{
  kNativeLoadingReady = 0,    // overlay hidden
  kNativeLoadingWaiting = 1,  // spinner, readiness timer running
  kNativeLoadingFailed = 2,   // failure panel
  kNativeLoadingProgress = 3, // a progress note: the overlay keeps what it shows
};

// The loading state of the current wait for the page and what the web view reported during
// it. Main thread.
struct NativeLoadingRecord
{
  bool mNativeLoadingUIEnabled = false;
  int mLoadingTimeoutMs = 5000;
  int mNativeLoadingState = kNativeLoadingReady;
  std::optional<std::chrono::steady_clock::time_point> mLoadingWaitStart;
  bool mNavigationStarted = false;
  bool mNavigationCommitted = false;
  bool mNavigationFinished = false;
  bool mNavigationFailed = false;
  bool mContentProcessTerminated = false;
  std::string mWebKitError;
  int mWebKitErrorCode = 0;

  // A new wait begins now: the events and the error of the last one are forgotten.
  void BeginWait(std::chrono::steady_clock::time_point now);
};

// The longest diagnostics text, in bytes.
inline constexpr std::size_t kMaxWebViewDiagnosticsLength = 1023;

// The record as lines for the diagnostics report: the time waited (0 ms when no wait began),
// each navigation event as "yes" or "no" and the WebKit error ("none (0)" without one). At
// most kMaxWebViewDiagnosticsLength bytes, cut on a UTF-8 character boundary.
std::string BuildWebViewDiagnostics(const NativeLoadingRecord& record,
                                    std::chrono::steady_clock::time_point now);
