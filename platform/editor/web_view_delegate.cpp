/*
 * Connects the plug-in's editor to a page in a web view. When a WebViewEditorHost is installed,
 * window handling, web-view callbacks and scripts go to it; otherwise they are handled here.
 * OpenWindow opens the web view, and OnWebViewReady runs the editor-init function once per window.
 * The page's JSREADY message goes through RunReadyHandshake to OnWebContentLoaded, which sends the
 * parameter metadata and then OnUIOpen. Page messages arrive as JSON text and are dispatched by
 * their "msg" name. Outgoing values become scripts that all pass the length check in
 * EvaluateEditorScript.
 */
#include "platform/editor/web_view_delegate.h"

#include "platform/base64.h"
#include "platform/json_numbers.h"
#include "platform/vst3/interface_ptr.h"
#include "platform/webview/host_window.h"
#include "platform/webview/page_scripts.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace iplug
{
namespace
{

using nlohmann::json;

// The window's scale: its DPI over 96, or 1 where the system cannot tell the DPI.
float ScaleOfWindow(HostWindow& window)
{
  const unsigned dpi = window.GetDpi();
  // Example: a 144-DPI window gives 1.5; a DPI of 0 gives 1.
  return dpi == 0 ? 1.0f : static_cast<float>(dpi) / 96.0f;
}

// A key of the message read as a type; nothing when missing or of another type.
const json* Member(const json& message, const char* key)
{
  const auto found = message.find(key);
  // nlohmann's find returns end on a non-object too, so such a message yields null as well.
  return found == message.end() ? nullptr : &*found;
}

std::optional<int> IntMember(const json& message, const char* key)
{
  const json* value = Member(message, key);
  // A missing key gives nullopt; otherwise NumberAsInt decides the conversion.
  return value ? NumberAsInt(*value) : std::nullopt;
}

std::optional<bool> BoolMember(const json& message, const char* key)
{
  const json* value = Member(message, key);
  if (!value || !value->is_boolean())
    return std::nullopt;
  return value->get<bool>();
}

const std::string* TextMember(const json& message, const char* key)
{
  const json* value = Member(message, key);
  // The pointer points into the message, so it is valid only while the message lives.
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// A web-view callback or a call from the host must not unwind into its caller.
template <typename Call> void CatchingAll(Call call)
{
  try
  {
    call();
  }
  catch (...)
  {
  }
}

// A document as the page reads it: compact UTF-8, invalid UTF-8 replaced by U+FFFD.
std::string DocumentText(const json& document)
{
  // Indent -1 gives compact output; without the replace handler, dump would throw on invalid
  // UTF-8.
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

WebViewReadiness& WebViewEditorHost::ReadinessOf(WebViewEditorDelegate& delegate)
{
  // A host reaches the delegate's private readiness only through this protected static, which
  // friendship makes possible.
  return delegate.mReadiness;
}

void WebViewEditorHost::EvaluateParamsMetadata(WebViewEditorDelegate& delegate)
{
  const std::string script = delegate.ParamsMetadataScript();
  // Calls EvaluateJavaScript directly, because EvaluateEditorScript would route the script back to
  // the host's SendScript.
  if (WebViewEditorDelegate::WithinScriptLimit(script))
    delegate.EvaluateJavaScript(script);
}

WebViewEditorDelegate::WebViewEditorDelegate(int nParams, int editorWidth, int editorHeight,
                                             const BuildIdentity& identity)
    : IEditorDelegate(nParams, editorWidth, editorHeight),
      IWebView(/*opaque*/ true, /*enableDevTools*/ false, /*customUrlScheme*/ ""),
      mIdentity(identity)
{
}

WebViewEditorDelegate::~WebViewEditorDelegate()
{
  if (mEditorHost)
  {
    // A destructor must not throw, so the host's CloseWindow is wrapped.
    CatchingAll([this] { mEditorHost->CloseWindow(); });
    // Resetting the host before CloseWebView means any callback raised while closing finds no host
    // and takes the delegate's own path.
    mEditorHost.reset();
  }
  CloseWebView();
  mReadiness.Clear();
}

void WebViewEditorDelegate::InstallEditorHost(std::unique_ptr<WebViewEditorHost> host)
{
  mEditorHost = std::move(host);
}

void WebViewEditorDelegate::OnEditorIdle()
{
  if (mEditorHost)
    CatchingAll([this] { mEditorHost->OnIdle(); });
}

HostWindow* WebViewEditorDelegate::OpenWindow(HostWindow* parent)
{
  // Recorded even when a host handles the open, so ResizeTarget has a window.
  mParentWindow = parent;
  if (mEditorHost)
    return mEditorHost->OpenWindow(parent);
  // A second view attached while the window is open takes it over: the old page is closed
  // first, so the new web view runs the loader and loads a document of its own.
  if (IsWebViewOpen())
    CloseWindow();
  // Runs at most once per delegate and only on Windows web-view builds: the editor size is scaled
  // by the parent's DPI before its first open. Example: 800×600 at 120 DPI (scale 1.25) becomes
  // 1000×750, with fractions truncated.
  if (parent && mWindowScalePending && mIdentity.windowsWebView)
  {
    const float scale = ScaleOfWindow(*parent);
    mWindowScale = scale;
    const int width = static_cast<int>(static_cast<float>(GetEditorWidth()) * scale);
    const int height = static_cast<int>(static_cast<float>(GetEditorHeight()) * scale);
    SetWebViewBounds(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 1.0f);
    EditorResizeFromUI(width, height, true);
    mWindowScalePending = false;
  }
  // mParentWindow ends up holding what OpenWebView returns, not the parent passed in.
  mParentWindow = OpenWebView(parent, 0.0f, 0.0f, static_cast<float>(GetEditorWidth()),
                              static_cast<float>(GetEditorHeight()), 1.0f);
  return mParentWindow;
}

void WebViewEditorDelegate::CloseWindow()
{
  if (mEditorHost)
    mEditorHost->CloseWindow();
  else
  {
    // OnUIClose is sent only if OnUIOpen was, so open and close stay paired.
    if (mReadiness.mUIOpenSent)
      OnUIClose();
    CloseWebView();
    mReadiness.Clear();
  }
  // Done whether or not a host handled the close.
  mNavigationGuard.Forget();
}

void WebViewEditorDelegate::LoadHTML(std::string_view html)
{
  // The guard must expect the document before loading starts, or CanNavigateToURL would refuse the
  // navigation this load triggers.
  mNavigationGuard.ExpectDocument();
  IWebView::LoadHTML(html);
}

bool WebViewEditorDelegate::CanNavigateToURL(const char* url)
{
  return url && mNavigationGuard.Allows(url);
}

void WebViewEditorDelegate::OnWebViewReady()
{
  // A web view that finishes its creation after the window closed finds nothing to load.
  if (!IsWebViewOpen())
    return;
  if (mEditorHost)
  {
    CatchingAll([this] { mEditorHost->OnWebViewReady(); });
    return;
  }
  try
  {
    // Both flags are set before the init call, so they hold even if the init throws.
    mReadiness.mEditorAttached = true;
    mReadiness.mWebViewReady = true;
    if (!mReadiness.mEditorInitDone && mEditorInitFunc)
    {
      // The done flag is set before the call, so an init that throws is not retried for this
      // window; Clear on close resets it for the next window.
      mReadiness.mEditorInitDone = true;
      mEditorInitFunc();
    }
  }
  catch (...)
  {
  }
}

void WebViewEditorDelegate::OnWebViewNavigationStarted()
{
  // A new navigation invalidates the old page's readiness, so the page must send JSREADY again
  // before it is treated as loaded.
  mReadiness.mPageReady = false;
  mReadiness.mDocumentId.clear();
  if (mEditorHost)
    CatchingAll([this] { mEditorHost->OnWebViewNavigationStarted(); });
}

void WebViewEditorDelegate::OnWebViewDocumentCommitted()
{
  if (mEditorHost)
    CatchingAll([this] { mEditorHost->OnWebViewDocumentCommitted(); });
}

void WebViewEditorDelegate::OnWebViewNavigationFinished()
{
  if (mEditorHost)
    CatchingAll([this] { mEditorHost->OnWebViewNavigationFinished(); });
}

void WebViewEditorDelegate::OnWebViewNavigationFailed(const char* errorText, int errorCode,
                                                      bool provisional)
{
  if (mEditorHost)
    CatchingAll([&] { mEditorHost->OnWebViewNavigationFailed(errorText, errorCode, provisional); });
}

void WebViewEditorDelegate::OnWebViewContentProcessTerminated()
{
  if (mEditorHost)
    CatchingAll([this] { mEditorHost->OnWebViewContentProcessTerminated(); });
}

void WebViewEditorDelegate::OnWebContentLoaded()
{
  if (!IsWebViewOpen())
    return;
  if (mEditorHost)
  {
    CatchingAll([this] { mEditorHost->OnWebContentLoaded(); });
    return;
  }
  try
  {
    // The flag stays false while the metadata goes out, so if that throws, OnUIOpen is not sent
    // and CloseWindow will not send OnUIClose.
    mReadiness.mUIOpenSent = false;
    mReadiness.mPageReady = true;
    EvaluateEditorScript(ParamsMetadataScript());
    mReadiness.mUIOpenSent = true;
    OnUIOpen();
  }
  catch (...)
  {
  }
}

std::string WebViewEditorDelegate::ParamsMetadataScript()
{
  // Each parameter's GetJSON text is parsed back into one array, and the result is sent as
  // {"id":"params","params":[...]} under kMsgTagJSON.
  json params = json::array();
  std::string description;
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
  {
    GetParam(paramIdx)->GetJSON(description, paramIdx);
    params.push_back(json::parse(description));
  }
  const std::string text = DocumentText(json{{"id", "params"}, {"params", std::move(params)}});
  return ArbitraryMsgScript(kMsgTagJSON, text.data(), text.size());
}

void WebViewEditorDelegate::OnMessageFromWebView(const char* jsonText)
{
  if (!jsonText)
    return;
  try
  {
    // With exceptions off, bad text parses to a discarded value, which is_object rejects.
    const json message = json::parse(jsonText, nullptr, false);
    if (message.is_object())
      DispatchMessage(message);
  }
  catch (...)
  {
  }
}

void WebViewEditorDelegate::DispatchMessage(const json& message)
{
  const std::string* name = TextMember(message, "msg");
  if (!name)
    return;
  const std::string_view msg = *name;
  if (msg == "SPVFUI")
  {
    const json* value = Member(message, "value");
    const std::optional<double> normalized = value ? NumberAsDouble(*value) : std::nullopt;
    const std::optional<int> paramIdx = IntMember(message, "paramIdx");
    // Both the normalized value and the index must be numbers; otherwise the message is ignored.
    if (normalized && paramIdx)
      SendParameterValueFromUI(*paramIdx, *normalized);
  }
  else if (msg == "BPCFUI" || msg == "EPCFUI")
  {
    const std::optional<int> paramIdx = IntMember(message, "paramIdx");
    // One branch serves both begin and end, and the name picks which one.
    if (paramIdx && msg == "BPCFUI")
      BeginInformHostOfParamChangeFromUI(*paramIdx);
    else if (paramIdx)
      EndInformHostOfParamChangeFromUI(*paramIdx);
  }
  else if (msg == "SAMFUI")
  {
    const std::string* data = TextMember(message, "data");
    if (!data)
      return;
    // The data is decoded before the tags are checked. Both tags must be numbers, and the VST 3
    // handles tag is dropped.
    const std::vector<unsigned char> buffer = Base64DecodeToBuffer(*data);
    const std::optional<int> ctrlTag = IntMember(message, "ctrlTag");
    const std::optional<int> msgTag = IntMember(message, "msgTag");
    if (!ctrlTag || !msgTag || *msgTag == kMsgTagVST3Handles)
      return;
    SendArbitraryMsgFromUI(*msgTag, *ctrlTag, static_cast<int>(buffer.size()), buffer.data());
  }
  else if (msg == "SMMFUI")
  {
    const std::optional<int> status = IntMember(message, "statusByte");
    const std::optional<int> data1 = IntMember(message, "dataByte1");
    const std::optional<int> data2 = IntMember(message, "dataByte2");
    if (!status || !data1 || !data2)
      return;
    // Each byte keeps only its low 8 bits: a statusByte of 400 (0x190) becomes 0x90.
    SendMidiMsgFromUI(IMidiMsg{0, static_cast<unsigned char>(*status & 0xFF),
                               static_cast<unsigned char>(*data1 & 0xFF),
                               static_cast<unsigned char>(*data2 & 0xFF)});
  }
  else if (msg == "SKPFUI")
  {
    const std::optional<bool> alt = BoolMember(message, "A");
    const std::optional<bool> control = BoolMember(message, "C");
    const std::optional<bool> shift = BoolMember(message, "S");
    const std::string* utf8 = TextMember(message, "utf8");
    const std::optional<int> keyCode = IntMember(message, "keyCode");
    const std::optional<bool> isUp = BoolMember(message, "isUp");
    // All six fields must be present with the right types, or the key is ignored.
    if (!alt || !control || !shift || !utf8 || !keyCode || !isUp)
      return;
    const IKeyPress key = MakeKeyPress(*keyCode, utf8->c_str(), *shift, *control, *alt);
    if (*isUp)
      OnKeyUp(key);
    else
      OnKeyDown(key);
  }
  else if (msg == "CTXMFUI")
  {
    const std::optional<int> paramIdx = IntMember(message, "paramIdx");
    const json* x = Member(message, "x");
    const json* y = Member(message, "y");
    const json* dpr = Member(message, "dpr");
    const std::optional<double> px = x ? NumberAsDouble(*x) : std::nullopt;
    const std::optional<double> py = y ? NumberAsDouble(*y) : std::nullopt;
    const std::optional<double> pdpr = dpr ? NumberAsDouble(*dpr) : std::nullopt;
    // Coordinates stay in page pixels here; PopupHostContextMenuForParam scales them by dpr.
    if (paramIdx && px && py && pdpr)
      PopupHostContextMenuForParam(*paramIdx, static_cast<float>(*px), static_cast<float>(*py),
                                   static_cast<float>(*pdpr));
  }
  else if (msg == "JSREADY")
    RunReadyHandshake(message);
}

void WebViewEditorDelegate::RunReadyHandshake(const json& message)
{
  std::string id;
  // A non-string documentId drops the whole message. An absent or empty one keeps the current
  // document, while a new id resets page readiness and the open flag, so OnWebContentLoaded treats
  // it as a fresh page.
  if (const json* documentId = Member(message, "documentId"))
  {
    if (!documentId->is_string())
      return;
    id = documentId->get<std::string>();
  }
  if (!id.empty() && id != mReadiness.mDocumentId)
  {
    mReadiness.mDocumentId = id;
    mReadiness.mPageReady = false;
    mReadiness.mUIOpenSent = false;
  }
  OnWebContentLoaded();
}

bool WebViewEditorDelegate::PostSpaceToHost(unsigned message, std::intptr_t flags)
{
  if (!mParentWindow)
    return false;
  // The key goes to the parent's root owner, or to the parent itself when it has none.
  HostWindow* target = mParentWindow->GetRootOwner();
  if (!target)
    target = mParentWindow;
  // Follows the Windows key-message lParam layout, with the scan code in bits 16–23. Flags 1 gives
  // a repeat count of 1, and key-up's 0xC0000001 also sets the previous-state and transition bits.
  const auto scanCode = static_cast<std::intptr_t>(ScanCodeOfVirtualKey(kVirtualKeySpace));
  target->PostMessage(message, kVirtualKeySpace, (scanCode << 16) | flags);
  return true;
}

bool WebViewEditorDelegate::OnKeyDown(const IKeyPress& key)
{
  // Only Space is forwarded, and only on Windows web-view builds with no host; the result tells
  // whether it was posted.
  if (mEditorHost || !mIdentity.windowsWebView || key.VK != kVirtualKeySpace)
    return false;
  return PostSpaceToHost(kWMKeyDown, 1);
}

bool WebViewEditorDelegate::OnKeyUp(const IKeyPress& key)
{
  if (mEditorHost)
    return false;
  if (mIdentity.windowsWebView && key.VK == kVirtualKeySpace)
    PostSpaceToHost(kWMKeyUp, static_cast<std::intptr_t>(0xC0000001u));
  // With no host, every key-up reports handled, even when nothing was posted.
  return true;
}

void WebViewEditorDelegate::PopupHostContextMenuForParam(int paramIdx, float x, float y, float dpr)
{
  if (mEditorHost || !mIdentity.hostContextMenu || !mComponentHandler || !mPlugView)
    return;
  // Page coordinates times dpr give device pixels, truncated: x 100.7 at dpr 2 gives 201. If
  // either conversion fails, no menu opens.
  const std::optional<int> menuX = TruncatedToInt(x * dpr);
  const std::optional<int> menuY = TruncatedToInt(y * dpr);
  if (!menuX || !menuY)
    return;
  const auto handler3 = vst3::Ptr<v3_component_handler>::Share(mComponentHandler)
                            .Query<v3_component_handler3>(v3_component_handler3_iid);
  // A handler that does not answer the v3_component_handler3 query gets no menu.
  if (!handler3)
    return;
  // A negative index passes a null id pointer instead of a parameter id.
  const vst3::ParamID id = paramIdx >= 0 ? static_cast<vst3::ParamID>(paramIdx) : 0;
  const auto menu = vst3::Ptr<v3_context_menu>::Adopt(handler3->create_context_menu(
      handler3.get(), mPlugView, paramIdx >= 0 ? &id : nullptr));
  if (menu)
    menu->popup(menu.get(), *menuX, *menuY);
}

void WebViewEditorDelegate::SetHostHandles(v3_component_handler** handler, v3_plugin_view** view)
{
  mComponentHandler = handler;
  mPlugView = view;
}

bool WebViewEditorDelegate::EditorResizeFromUI(int width, int height, bool needsPlatformResize)
{
  // The host's resize is tried only when a platform resize is needed. If the host accepts it, the
  // base class is told no platform resize is needed, so the window is not resized twice.
  const bool hostResized = needsPlatformResize && mHostResize && mHostResize(width, height);
  return IEditorDelegate::EditorResizeFromUI(width, height, needsPlatformResize && !hostResized);
}

void WebViewEditorDelegate::ClearHostHandles()
{
  SetHostHandles(nullptr, nullptr);
}

bool WebViewEditorDelegate::WithinScriptLimit(std::string_view script)
{
  // Example: a script of exactly 1048576 characters passes; one more is refused.
  if (script.size() <= static_cast<std::size_t>(kMaxScriptLength))
    return true;
  std::printf("[BrimelStavemark] Editor script of %zu characters refused (limit %d)\n",
              script.size(), kMaxScriptLength);
  return false;
}

void WebViewEditorDelegate::EvaluateEditorScript(std::string_view script)
{
  if (!WithinScriptLimit(script))
    return;
  if (mEditorHost)
    mEditorHost->SendScript(script);
  else
    EvaluateJavaScript(script);
}

void WebViewEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double value)
{
  EvaluateEditorScript(ControlValueScript(ctrlTag, value));
}

void WebViewEditorDelegate::SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize,
                                                       const void* data)
{
  // A negative size, or a positive size with null data, is dropped; size 0 with null data goes
  // through.
  if (dataSize < 0 || (dataSize > 0 && !data))
    return;
  EvaluateEditorScript(ControlMsgScript(ctrlTag, msgTag, data, static_cast<std::size_t>(dataSize)));
}

void WebViewEditorDelegate::SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data)
{
  if (dataSize < 0 || (dataSize > 0 && !data))
    return;
  EvaluateEditorScript(ArbitraryMsgScript(msgTag, data, static_cast<std::size_t>(dataSize)));
}

void WebViewEditorDelegate::SendMidiMsgFromDelegate(const IMidiMsg& msg)
{
  EvaluateEditorScript(MidiMsgScript(msg.status, msg.data1, msg.data2));
}

void WebViewEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value,
                                                           bool normalized)
{
  // Out-of-range indices are dropped, and a plain value is constrained and mapped to 0..1 first.
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  if (!normalized)
    value = GetParam(paramIdx)->ToNormalized(value);
  EvaluateEditorScript(ParameterValueScript(paramIdx, value));
}

void WebViewEditorDelegate::SendJSONFromDelegate(const json& document)
{
  const std::string text = DocumentText(document);
  // Going through SendArbitraryMsgFromDelegate means the text gets the same size checks and script
  // limit.
  SendArbitraryMsgFromDelegate(kMsgTagJSON, static_cast<int>(text.size()), text.data());
}

} // namespace iplug
