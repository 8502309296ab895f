#pragma once

#include "platform/webview/host_window.h"
#include "platform/webview/webkit/port.h"

#include <string>
#include <vector>

namespace iplug
{

// The WebKit classes for tests: keeps every build's steps and what later reaches the web view;
// Events() reports as the current web view would, until it is closed.
class RecordingWebKitPort final : public WebKitPort
{
public:
  void Build(std::span<const WebKitSetupStep> steps, WebKitEvents& events) override
  {
    builds.emplace_back(steps.begin(), steps.end());
    calls.push_back("build");
    mEvents = &events;
  }
  void EvaluateJavaScript(std::string_view script) override { scripts.emplace_back(script); }
  void LoadHTMLString(std::string_view html) override { documents.emplace_back(html); }
  void SetFrame(const WebViewBounds& frame) override { frames.push_back(frame); }
  void Close() override
  {
    calls.push_back("close");
    mEvents = nullptr;
  }

  // The open web view's delegates, else null.
  WebKitEvents* Events() const { return mEvents; }

  std::vector<std::vector<WebKitSetupStep>> builds;
  std::vector<std::string> calls;
  std::vector<std::string> scripts;
  std::vector<std::string> documents;
  std::vector<WebViewBounds> frames;

private:
  WebKitEvents* mEvents = nullptr;
};

// A host window that shows WKWebViews through a port, and has no other web view.
class WebKitHostWindow final : public HostWindow
{
public:
  explicit WebKitHostWindow(WebKitPort* port) : mPort(port) {}

  unsigned GetDpi() override { return 72; }
  HostWindow* GetRootOwner() override { return nullptr; }
  bool PostMessage(unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  void Resize(int, int) override {}
  WebViewBackend* GetWebViewBackend() override { return nullptr; }
  WebKitPort* GetWebKitPort() override { return mPort; }

private:
  WebKitPort* mPort;
};

} // namespace iplug
