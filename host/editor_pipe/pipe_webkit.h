#pragma once

#include "host/editor_pipe/editor_pipe.h"
#include "host/hosting/aax_plugin_module.h"
#include "platform/editor/overlay_services.h"
#include "platform/webview/host_window.h"
#include "platform/webview/webkit/port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The WebKit classes as a pipe: each build announces itself ({"webview":"build"}) and sends
// its user scripts as {"script":text,"time":"start"|"end"} lines, documents and scripts go out
// as "load" and "eval" lines, closing as {"webview":"closed"}; the browser's side comes back
// through Navigating, Message and Navigation.
class PipeWebKitPort final : public iplug::WebKitPort
{
public:
  explicit PipeWebKitPort(PipeOutput& output) : mOutput(output) {}

  void Build(std::span<const iplug::WebKitSetupStep> steps, iplug::WebKitEvents& events) override;
  void EvaluateJavaScript(std::string_view script) override;
  void LoadHTMLString(std::string_view html) override;
  void SetFrame(const iplug::WebViewBounds&) override {}
  void Close() override;

  // The browser asks whether the page may navigate to url; answered with
  // {"navigation":{"url":url,"cancel":B}}.
  void Navigating(const std::string& url);
  // A message the page posted on webkit.messageHandlers.callback, as JSON text.
  void Message(std::string_view body);
  // A navigation event of the browser: {"navigation":"started"|"committed"|"finished"|
  // "terminated"} or {"navigation":"failed","provisional":B,"domain":S,"code":N}.
  void Navigation(const nlohmann::json& line);

private:
  PipeOutput& mOutput;
  iplug::WebKitEvents* mEvents = nullptr;
};

// The macOS pipe's idle ticks are this far apart on its own clock (nanoseconds).
inline constexpr std::int64_t kPipeIdlePeriod = 50'000'000;

// One-shot timers on the pipe's clock, which only idle lines move.
class PipeTimer final : public MainThreadOneShotTimer
{
public:
  std::chrono::steady_clock::time_point Now() override
  {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(mNow));
  }
  TimerId ScheduleOnce(double seconds, std::function<void(TimerId)> onFire) override;
  void Cancel(TimerId id) override { mPending.erase(id); }
  // Moves the clock to now (nanoseconds), firing the timers due by then in the order of their
  // times.
  void AdvanceTo(std::int64_t now);

private:
  struct Pending
  {
    std::int64_t due;
    std::function<void(TimerId)> onFire;
  };
  std::int64_t mNow = 0;
  TimerId mLastId = 0;
  std::map<TimerId, Pending> mPending;
};

// The pasteboard as {"pasteboard":text} lines.
class PipePasteboard final : public GeneralPasteboard
{
public:
  explicit PipePasteboard(PipeOutput& output) : mOutput(output) {}
  void ClearContents() override {}
  void PutPlainText(std::string_view text) override { mOutput.Line({{"pasteboard", text}}); }

private:
  PipeOutput& mOutput;
};

// The loading overlay as {"overlay":{"state","shown","spinning","title","message","report"}}
// lines.
class PipeOverlayDisplay final : public LoadingOverlayDisplay
{
public:
  explicit PipeOverlayDisplay(PipeOutput& output) : mOutput(output) {}
  void ShowLoadingOverlay(const LoadingOverlayFacts& overlay) override;
  // Presses "Copy debug info" when the overlay shows it; otherwise nothing happens.
  void PressCopyDebugInfo();

private:
  PipeOutput& mOutput;
  std::function<void()> mCopyDebugInfo;
};

// The host's window on macOS: it shows WKWebViews through the pipe and offers the loading
// overlay its timer, pasteboard and display.
class PipeMacWindow final : public HostWindow
{
public:
  PipeMacWindow(PipeWebKitPort& port, const EditorOverlayServices& services)
      : mPort(port), mServices(services)
  {
  }

  unsigned GetDpi() override { return 0; }
  HostWindow* GetRootOwner() override { return nullptr; }
  bool PostMessage(unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  void Resize(int, int) override {}
  iplug::WebViewBackend* GetWebViewBackend() override { return nullptr; }
  iplug::WebKitPort* GetWebKitPort() override { return &mPort; }
  const EditorOverlayServices* GetEditorOverlayServices() override { return &mServices; }

private:
  PipeWebKitPort& mPort;
  const EditorOverlayServices& mServices;
};

// The editor pipe's macOS flavour: instances of the AAX deliverable for macOS, the first one's
// editor open in the pipe's window. Input lines as EditorPipe takes them, with "navigation"
// lines in place of "navigated"; a "page" line is a message on the callback channel, a
// "navigating" line asks the navigation policy and {"copy":true} presses the overlay's
// "Copy debug info". Its window has one view and no DPI: "open" takes {} alone.
class WebKitEditorPipe
{
public:
  WebKitEditorPipe(AAXPluginModule& module, int instances, int outputDescriptor);
  ~WebKitEditorPipe();
  WebKitEditorPipe(const WebKitEditorPipe&) = delete;
  WebKitEditorPipe& operator=(const WebKitEditorPipe&) = delete;

  void OpenEditor();
  void CloseEditor();
  void RunLine(const std::string& line);
  void Run(std::istream& input);

private:
  // Runs a line that CheckedInputLine took.
  void RunChecked(const nlohmann::json& input);
  void Idle(std::int64_t ticks);

  PipeOutput mOutput;
  PipeWebKitPort mPort{mOutput};
  PipeTimer mTimer;
  PipePasteboard mPasteboard{mOutput};
  PipeOverlayDisplay mDisplay{mOutput};
  EditorOverlayServices mServices{&mTimer, &mPasteboard, nullptr, &mDisplay};
  PipeMacWindow mWindow{mPort, mServices};
  std::vector<std::unique_ptr<aax::AAX_IEffectParameters>> mEffects;
  std::unique_ptr<aax::AAX_IEffectGUI> mEditor;
  bool mOpen = false;
  std::int64_t mClock = 0;
  std::int64_t mLineCount = 0;
};
