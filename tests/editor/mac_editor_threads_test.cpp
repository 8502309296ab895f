#include "../plugin/plugin_test_support.h"
#include "editor/macos/mac_editor_host.h"
#include "group/group_registry.h"
#include "overlay_fakes.h"
#include "platform/webview/page_scripts.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// A web view that counts scripts handed to it on any thread but the one that made it.
class MainThreadWebView final : public iplug::WebViewBackend
{
public:
  void Open(iplug::IWebView&, const iplug::WebViewBounds&) override {}
  void Close() override {}
  void LoadHTML(std::string_view) override {}
  void EvaluateJavaScript(std::string_view script) override
  {
    if (std::this_thread::get_id() != mMainThread)
      ++offMainThread;
    else
      scripts.emplace_back(script);
  }
  void SetBounds(const iplug::WebViewBounds&) override {}

  std::atomic<int> offMainThread{0};
  std::vector<std::string> scripts;

private:
  const std::thread::id mMainThread = std::this_thread::get_id();
};

} // namespace

// A thread sends parameter values and messages while the main thread opens and closes the
// editor, answers the page's readiness and ticks: only the main thread evaluates scripts, and
// once the sender stops, its last value reaches the open page with the next tick.
TEST(MacEditorThreads, OtherThreadsQueueAndTheMainThreadEvaluates)
{
  ScopedDataHome home;
  GetGroupRegistry().stop();
  MainThreadWebView webView;
  OverlayHostWindow window{&webView};
  auto plug = MakePlug(iplug::InstanceInfo{&kAAXMacIdentity, ""});

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender(
      [&]
      {
        for (int i = 0; !stop; ++i)
        {
          plug->SendParameterValueFromDelegate(i % 8, (i % 100) / 100.0, true);
          plug->SendArbitraryMsgFromDelegate(iplug::kMsgTagLearn, 2, "{}");
          ++sent;
        }
      });

  std::int64_t clock = 0;
  for (int round = 0; round < 60 || sent < 5000; ++round)
  {
    plug->OpenWindow(&window);
    plug->OnWebViewReady();
    plug->OnIdleTimer(clock += 50'000'000);
    const std::string ready =
        R"({"msg":"JSREADY","documentId":"doc-)" + std::to_string(round) + "\"}";
    plug->OnMessageFromWebView(ready.c_str());
    plug->OnIdleTimer(clock += 50'000'000);
    if (round % 3 == 0)
      plug->OnWebViewNavigationStarted();
    if (round % 2 == 0)
      plug->CloseWindow();
  }
  stop = true;
  sender.join();

  plug->OpenWindow(&window);
  plug->OnWebViewReady();
  plug->OnMessageFromWebView(R"({"msg":"JSREADY","documentId":"last"})");
  std::thread last([&] { plug->SendParameterValueFromDelegate(5, 0.625, true); });
  last.join();
  const std::string lastValue = iplug::ParameterValueScript(5, 0.625);
  const std::size_t beforeTick = webView.scripts.size();
  EXPECT_EQ(std::count(webView.scripts.begin(), webView.scripts.end(), lastValue), 0);
  plug->OnIdleTimer(clock += 50'000'000);
  EXPECT_EQ(std::count(webView.scripts.begin() + static_cast<std::ptrdiff_t>(beforeTick),
                       webView.scripts.end(), lastValue),
            1);
  EXPECT_EQ(webView.offMainThread, 0);
  EXPECT_EQ(plug->GetMacEditorHost()->PendingScriptCount(), 0u);
}
