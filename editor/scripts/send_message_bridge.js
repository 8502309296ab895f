// The page's way to the native side: every message goes to the web view's host.
function IPlugSendMsg(m) {
  window.chrome.webview.postMessage(m);
}
