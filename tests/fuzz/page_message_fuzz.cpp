// Page messages of any shape reach the plug-in's entry for page messages of an open editor,
// each followed by one idle tick, in the VST 3 build and in the macOS build (whose readiness
// timer then runs out, when one is running). The editor must keep the host's handles, every
// script must stay within the limit, the macOS script queue within its bound and every parameter
// within its range.

#include "../editor/overlay_fakes.h"
#include "editor/macos/mac_editor_host.h"
#include "editor_fuzz_support.h"
#include "host/hosting/component_handler.h"
#include "platform/webview/recording_web_view.h"
#include "plugin/brimel_stavemark.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

struct OpenEditor
{
  OpenEditor()
  {
    instance = NewFuzzInstance(controller);
    controller->set_component_handler(controller.get(), handler.Interface());
    view = OpenFuzzView(controller, window);
    plug().OnWebViewReady();
  }
  BrimelStavemark& plug() { return static_cast<BrimelStavemark&>(instance->plugin()); }

  // Edits go nowhere; menus are offered and shown nowhere.
  ComponentHandler handler{[](const char*, v3_param_id, std::optional<double>) {},
                           [](v3_plugin_view**, std::optional<v3_param_id>, int, int) {}};
  iplug::RecordingWebView webView;
  iplug::RecordingHostWindow window{&webView};
  vst3::Vst3Instance* instance = nullptr;
  vst3::Ptr<v3_edit_controller> controller;
  vst3::Ptr<v3_plugin_view> view;
};

// The macOS build's instance with its editor open; made after OpenEditor, in its scratch folder.
struct OpenMacEditor
{
  OpenMacEditor()
  {
    plugin->OpenWindow(&window);
    plugin->OnWebViewReady();
  }

  iplug::RecordingWebView webView;
  OverlayHostWindow window{&webView};
  std::unique_ptr<BrimelStavemark> plugin = MakePlug(iplug::InstanceInfo{&kAAXMacIdentity, ""});
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static OpenEditor editor;
  static OpenMacEditor macEditor;
  static std::int64_t clock = 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  clock += 50'000'000;

  BrimelStavemark& plug = editor.plug();
  plug.OnMessageFromWebView(text.c_str());
  plug.OnIdleTimer(clock);
  if (plug.HostComponentHandler() != editor.handler.Interface() ||
      plug.HostPlugView() != editor.view.get())
    std::abort();
  CheckEditorAfterMessage(plug, editor.webView.scripts);
  editor.webView.scripts.clear();
  editor.webView.documents.clear();

  BrimelStavemark& mac = *macEditor.plugin;
  mac.OnMessageFromWebView(text.c_str());
  mac.OnIdleTimer(clock);
  if (!macEditor.window.timer.pending.empty())
    macEditor.window.timer.FirePending();
  if (mac.GetMacEditorHost()->PendingScriptCount() > PendingScripts::kCapacity)
    std::abort();
  CheckEditorAfterMessage(mac, macEditor.webView.scripts);
  macEditor.webView.scripts.clear();
  macEditor.webView.documents.clear();
  return 0;
}
