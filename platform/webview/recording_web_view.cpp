/*
 * Counts opens and closes, and keeps the owner only between an open and its close.
 */
#include "platform/webview/recording_web_view.h"

namespace iplug
{

void RecordingWebView::Open(IWebView& owner, const WebViewBounds& bounds)
{
  mOwner = &owner;
  openBounds = bounds;
  ++opens;
}

void RecordingWebView::Close()
{
  mOwner = nullptr;
  ++closes;
}

} // namespace iplug
