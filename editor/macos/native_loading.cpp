/*
 * Resets the record at the start of each wait and renders it as the capped diagnostics text, with
 * one line per navigation flag followed by the WebKit error and its code.
 */
#include "editor/macos/native_loading.h"

#include "platform/utf8.h"

namespace
{

const char* YesNo(bool value)
{
  return value ? "yes" : "no";
}

} // namespace

void NativeLoadingRecord::BeginWait(std::chrono::steady_clock::time_point now)
{
  // The enabled flag, timeout and overlay state are kept; only the wait's start, events and error
  // change.
  mLoadingWaitStart = now;
  mNavigationStarted = false;
  mNavigationCommitted = false;
  mNavigationFinished = false;
  mNavigationFailed = false;
  mContentProcessTerminated = false;
  mWebKitError.clear();
  mWebKitErrorCode = 0;
}

std::string BuildWebViewDiagnostics(const NativeLoadingRecord& record,
                                    std::chrono::steady_clock::time_point now)
{
  const long long waitedMs =
      record.mLoadingWaitStart
          ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *record.mLoadingWaitStart)
                .count()
          : 0;
  std::string text = "Waited: " + std::to_string(waitedMs) + " ms";
  text += "\nNavigation started: ";
  text += YesNo(record.mNavigationStarted);
  text += "\nNavigation committed: ";
  text += YesNo(record.mNavigationCommitted);
  text += "\nNavigation finished: ";
  text += YesNo(record.mNavigationFinished);
  text += "\nNavigation failure reported: ";
  text += YesNo(record.mNavigationFailed);
  text += "\nContent process terminated: ";
  text += YesNo(record.mContentProcessTerminated);
  text += "\nWebKit error: ";
  text += record.mWebKitError.empty() ? "none" : record.mWebKitError;
  text += " (" + std::to_string(record.mWebKitErrorCode) + ")";

  // The cut steps back off continuation bytes to land on a lead byte. For example, if byte 1023
  // continues a character that starts at 1022, the text keeps 1022 bytes.
  if (text.size() > kMaxWebViewDiagnosticsLength)
  {
    std::size_t cut = kMaxWebViewDiagnosticsLength;
    while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[cut])))
      --cut;
    text.resize(cut);
  }
  return text;
}
