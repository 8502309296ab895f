#pragma once

#include "config/build_identity.h"
#include "platform/editor/delegate.h"
#include "platform/vst3/interfaces.h"
#include "platform/webview/web_view.h"
#include "platform/webview/webview2/navigation_guard.h"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace iplug
{

// Message tags of the editor protocol.
inline constexpr int kMsgTagJSON = -1;
inline constexpr int kMsgTagEditorInfo = -2;
inline constexpr int kMsgTagPresetList = 200;
inline constexpr int kMsgTagLearn = -900;
inline constexpr int kMsgTagPageAction = -910;
inline constexpr int kMsgTagTheme = 999;
// The tag the VST 3 wrapper once used to hand over its host handles ("VST3"); the handles now
// arrive through SetHostHandles only, so a page message with this tag is dropped.
inline constexpr int kMsgTagVST3Handles = 0x56535433;

// Which page document the open editor shows and how far its start-up has come.
struct WebViewReadiness
{
  bool mPageReady = false;
  bool mEditorInitDone = false;
  bool mUIOpenSent = false;
  bool mEditorAttached = false;
  bool mWebViewReady = false;
  std::string mDocumentId;

  void Clear() { *this = WebViewReadiness{}; }
};

class WebViewEditorDelegate;

// A platform's own editor host: the handling of the window, the web view's callbacks and the
// scripts for the page where that platform differs from the delegate's own. A plug-in installs
// one while it is built (InstallEditorHost); the delegate then hands these calls to it. Main
// thread, except SendScript.
class WebViewEditorHost
{
public:
  virtual ~WebViewEditorHost() = default;

  virtual HostWindow* OpenWindow(HostWindow* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual void OnWebViewReady() = 0;
  // After the delegate has forgotten the page's readiness and document id.
  virtual void OnWebViewNavigationStarted() = 0;
  virtual void OnWebViewDocumentCommitted() = 0;
  virtual void OnWebViewNavigationFinished() = 0;
  virtual void OnWebViewNavigationFailed(const char* errorText, int errorCode,
                                         bool provisional) = 0;
  virtual void OnWebViewContentProcessTerminated() = 0;
  virtual void OnWebContentLoaded() = 0;
  // Any thread: a script for the page, within the length limit.
  virtual void SendScript(std::string_view script) = 0;
  // Main thread, at the start of every idle tick.
  virtual void OnIdle() = 0;

protected:
  // What a host may do to its delegate beyond the delegate's public operations.
  static WebViewReadiness& ReadinessOf(WebViewEditorDelegate& delegate);
  // Evaluates the parameter metadata in the web view at once, past any queue.
  static void EvaluateParamsMetadata(WebViewEditorDelegate& delegate);
};

// The editor delegate for a page in a web view: opens and closes the window, runs the page
// loader once per window, answers the page's readiness handshake with the parameter metadata
// and the editor-open notification, routes the page's messages, formats every script for the
// page, hands Space back to the host and opens the host's context menu. Main thread.
class WebViewEditorDelegate : public IEditorDelegate, public IWebView
{
public:
  // The longest script, in characters, that is handed to the page.
  static constexpr int kMaxScriptLength = 1048576;

  WebViewEditorDelegate(int nParams, int editorWidth, int editorHeight,
                        const BuildIdentity& identity);
  ~WebViewEditorDelegate() override;

  HostWindow* OpenWindow(HostWindow* parent) override;
  void CloseWindow() override;
  bool OnKeyDown(const IKeyPress& key) override;
  bool OnKeyUp(const IKeyPress& key) override;

  void SendControlValueFromDelegate(int ctrlTag, double value) override;
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  void SendMidiMsgFromDelegate(const IMidiMsg& msg) override;
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  // Writes the document as compact UTF-8 (keys sorted, non-finite numbers as null, invalid
  // UTF-8 replaced by U+FFFD) and sends it under kMsgTagJSON.
  void SendJSONFromDelegate(const nlohmann::json& document);
  // The one way a script reaches the page: a script longer than kMaxScriptLength is refused
  // whole, with a log line.
  void EvaluateEditorScript(std::string_view script);

  // Opens the host's context menu for a parameter (-1: none) at a point in page pixels.
  virtual void PopupHostContextMenuForParam(int paramIdx, float x, float y, float dpr);

  // Web-view callbacks; each catches what it raises.
  void OnWebViewReady() override;
  void OnWebViewNavigationStarted() override;
  void OnWebViewDocumentCommitted() override;
  void OnWebViewNavigationFinished() override;
  void OnWebViewNavigationFailed(const char* errorText, int errorCode, bool provisional) override;
  void OnWebViewContentProcessTerminated() override;
  void OnWebContentLoaded() override;
  // The dispatcher: runs one page message that passed validation.
  void OnMessageFromWebView(const char* jsonText) override;
  // Only the editor's document may be shown: the navigation LoadHTML started, and reloads.
  bool CanNavigateToURL(const char* url) override;
  void LoadHTML(std::string_view html) override;

  // The VST 3 wrapper's host handles for the context menu, set when it creates or attaches the
  // editor's view or receives a component handler; cleared when the view is released or the
  // handler withdrawn (a removed view keeps them, to be attached again).
  void SetHostHandles(v3_component_handler** handler, v3_plugin_view** view);
  void ClearHostHandles();
  // The host's own resizing of the editor's window (the frame of a VST 3 view): while set, a
  // resize that needs the platform goes there first, and to the window only when the host
  // declines it.
  void SetHostResize(std::function<bool(int width, int height)> resize)
  {
    mHostResize = std::move(resize);
  }
  bool EditorResizeFromUI(int width, int height, bool needsPlatformResize) override;
  v3_component_handler** HostComponentHandler() const { return mComponentHandler; }
  v3_plugin_view** HostPlugView() const { return mPlugView; }

  const WebViewReadiness& Readiness() const { return mReadiness; }
  HostWindow* ParentWindow() const { return mParentWindow; }
  float WindowScale() const { return mWindowScale; }

  // Hands the window, the web view's callbacks and the scripts to a platform's own host from
  // now on. Only while the plug-in is being built.
  void InstallEditorHost(std::unique_ptr<WebViewEditorHost> host);
  // Main thread, at the start of every idle tick.
  void OnEditorIdle();

  // The editor-init function (the page loader), run once per opened window.
  std::function<void()> mEditorInitFunc;

protected:
  HostWindow* ResizeTarget() override { return mParentWindow; }

private:
  friend class WebViewEditorHost;

  std::string ParamsMetadataScript();
  // False, with a log line, for a script longer than kMaxScriptLength.
  static bool WithinScriptLimit(std::string_view script);
  void RunReadyHandshake(const nlohmann::json& message);
  bool PostSpaceToHost(unsigned message, std::intptr_t flags);
  void DispatchMessage(const nlohmann::json& message);

  const BuildIdentity& mIdentity;
  v3_component_handler** mComponentHandler = nullptr;
  v3_plugin_view** mPlugView = nullptr;
  std::function<bool(int width, int height)> mHostResize;
  HostWindow* mParentWindow = nullptr;
  WebViewReadiness mReadiness;
  DocumentNavigationGuard mNavigationGuard;
  float mWindowScale = 1.0f;
  bool mWindowScalePending = true;
  std::unique_ptr<WebViewEditorHost> mEditorHost;
};

} // namespace iplug
