// The editor's idle tick: the common tick between two snapshot refreshes, and a refresh that
// collects, writes and sends the snapshot of 64 instances.

#include "group/group_registry.h"
#include "platform/webview/host_window.h"
#include "platform/webview/web_view.h"
#include "plugin/brimel_stavemark.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

namespace
{

constexpr std::int64_t kTick = 50'000'000; // ns

// A web view and window that take everything and keep nothing.
class DiscardingWindow final : public iplug::WebViewBackend, public HostWindow
{
public:
  void Open(iplug::IWebView&, const iplug::WebViewBounds&) override {}
  void Close() override {}
  void LoadHTML(std::string_view) override {}
  void EvaluateJavaScript(std::string_view script) override { characters += script.size(); }
  void SetBounds(const iplug::WebViewBounds&) override {}
  unsigned GetDpi() override { return 96; }
  HostWindow* GetRootOwner() override { return nullptr; }
  bool PostMessage(unsigned, std::uintptr_t, std::intptr_t) override { return true; }
  void Resize(int, int) override {}
  iplug::WebViewBackend* GetWebViewBackend() override { return this; }

  std::size_t characters = 0;
};

// instanceCount instances in the process, the first with its editor open and ready.
struct OpenEditor
{
  explicit OpenEditor(int instanceCount)
  {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stavemark-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    GetGroupRegistry().stop();
    for (int i = 0; i < instanceCount; ++i)
      instances.push_back(MakePlug(iplug::InstanceInfo{}));
    editor().OpenWindow(&window);
    editor().OnWebViewReady();
    editor().OnMessageFromWebView(R"({"msg":"JSREADY","documentId":"bench"})");
  }
  ~OpenEditor()
  {
    editor().CloseWindow();
    instances.clear();
    std::filesystem::remove_all(folder);
  }
  BrimelStavemark& editor() { return *instances.front(); }

  std::filesystem::path folder;
  DiscardingWindow window;
  std::vector<std::unique_ptr<BrimelStavemark>> instances;
};

void IdleTickBetweenRefreshes(benchmark::State& state)
{
  OpenEditor open(1);
  BrimelStavemark& plug = open.editor();
  plug.OnIdleTimer(kTick); // the refresh the opening asked for; the next is 250 ms later
  for (auto _ : state)
    plug.OnIdleTimer(2 * kTick);
  benchmark::DoNotOptimize(open.window.characters);
}
BENCHMARK(IdleTickBetweenRefreshes);

void RefreshOfInstances(benchmark::State& state)
{
  OpenEditor open(static_cast<int>(state.range(0)));
  BrimelStavemark& plug = open.editor();
  std::int64_t now = 0;
  for (auto _ : state)
  {
    now += 6 * kTick;
    plug.OnIdleTimer(now);
  }
  state.counters["script_chars"] = benchmark::Counter(static_cast<double>(open.window.characters) /
                                                      static_cast<double>(state.iterations()));
}
BENCHMARK(RefreshOfInstances)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
