#pragma once

#include "host/hosting/component_handler.h"
#include "host/hosting/hosted_instance.h"
#include "host/hosting/plug_frame.h"
#include "platform/webview/host_window.h"
#include "platform/webview/web_view.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class PipeWebView2;

// Writes one compact JSON document per line to a descriptor (invalid UTF-8 becomes U+FFFD).
class PipeOutput
{
public:
  explicit PipeOutput(int descriptor) : mDescriptor(descriptor) {}
  void Line(const nlohmann::json& document);

private:
  int mDescriptor;
};

// The host window and the web view of the editor as one pipe: documents and scripts go out
// as lines, posted keys too; the page's side arrives through the owner's callbacks.
class PipeWebView final : public iplug::WebViewBackend, public HostWindow
{
public:
  explicit PipeWebView(PipeOutput& output) : mOutput(output) {}

  void Open(iplug::IWebView& owner, const iplug::WebViewBounds&) override { mOwner = &owner; }
  void Close() override { mOwner = nullptr; }
  void LoadHTML(std::string_view html) override;
  void EvaluateJavaScript(std::string_view script) override;
  void SetBounds(const iplug::WebViewBounds&) override {}

  unsigned GetDpi() override { return mDpi; }
  HostWindow* GetRootOwner() override { return nullptr; }
  bool PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
  void Resize(int width, int height) override;
  iplug::WebViewBackend* GetWebViewBackend() override { return this; }
  iplug::webview2::Runtime* GetWebView2Runtime() override { return mWebView2; }

  void SetDpi(unsigned dpi) { mDpi = dpi; }
  // Web views opened from now on use this WebView2 runtime (null: this pipe as the backend).
  void OfferWebView2(iplug::webview2::Runtime* runtime) { mWebView2 = runtime; }
  // The web view's owner while the editor is open, else null.
  iplug::IWebView* Owner() const { return mOwner; }

private:
  PipeOutput& mOutput;
  iplug::IWebView* mOwner = nullptr;
  iplug::webview2::Runtime* mWebView2 = nullptr;
  unsigned mDpi = 96;
};

// Opens the first instance's editor on the pipe, at 96 dots per inch unless the first input
// line opens it, and runs input lines against it:
//   {"page":V}  a page message (V itself when text, else its compact text)
//   {"idle":N}  N idle ticks of every instance, 50 ms apart
//   {"navigating":U}  the browser starts a navigation to address U (answered by the runtime)
//   {"navigated":bool}  a navigation completed (true) or failed (false)
//   {"open":{"dpi":D}}  the host opens the editor in a window of D dots per inch
//   {"open":{"dpi":D,"view":2}}  the same in a second editor view, which the host may attach
//                    while the first is open
//   {"close":true}  the host removes the editor view (view 2 with {"close":2})
// and answers each with {"done":k}, k counting input lines from 1. A line that is not one of
// these, with values they take, is refused whole with a line on standard error, and answered
// all the same. Host calls appear as {"host":...} lines ({"host":"resize","width":W,"height":H}
// when the editor asks for a size).
class EditorPipe
{
public:
  // The instances were made by one module, whose host context runs their idle timers.
  EditorPipe(std::vector<HostedInstance*> instances, HostContext& context, int outputDescriptor);
  ~EditorPipe();
  EditorPipe(const EditorPipe&) = delete;
  EditorPipe& operator=(const EditorPipe&) = delete;

  // view: 0 for the host's first editor view, 1 for its second.
  void OpenEditor(unsigned dpi, std::size_t view = 0);
  void CloseEditor(std::size_t view = 0);
  void RunLine(const std::string& line);
  void Run(std::istream& input);

private:
  static constexpr unsigned kDefaultDpi = 96;

  // Runs a line that CheckedInputLine took.
  void RunChecked(const nlohmann::json& input);
  void Idle(std::int64_t ticks);

  PipeOutput mOutput;
  PipeWebView mWebView{mOutput};
  std::unique_ptr<PipeWebView2> mWebView2;
  HostContext& mContext;
  std::unique_ptr<PlugFrame> mFrame;
  std::vector<HostedInstance*> mInstances;
  std::vector<std::unique_ptr<ComponentHandler>> mHandlers;
  // The host's editor views of the first instance, made at their first opening.
  struct HostView
  {
    vst3::Ptr<v3_plugin_view> view;
    bool open = false;
  };
  std::array<HostView, 2> mViews;
  std::int64_t mLineCount = 0;
};
