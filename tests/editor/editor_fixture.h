#pragma once

#include "../plugin/plugin_test_support.h"
#include "group/group_registry.h"
#include "platform/vst3/context_menu.h"
#include "platform/vst3/instance.h"
#include "platform/webview/recording_web_view.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// A VST 3 host's side of the editor: the component handler that hears the editor's edits and,
// when it offers menus, the context menus it pops up.
class FakeHost final : public vst3::IComponentHandler, public vst3::IComponentHandler3
{
public:
  struct Call
  {
    std::string kind;
    vst3::ParamID id;
    double value;
    bool operator==(const Call&) const = default;
  };
  struct Menu
  {
    std::optional<vst3::ParamID> id;
    int x;
    int y;
    bool operator==(const Menu&) const = default;
  };

  explicit FakeHost(bool offersMenus = true) : mOffersMenus(offersMenus) {}

  vst3::tresult queryInterface(vst3::InterfaceID iid, void** object) override
  {
    *object = nullptr;
    if (iid == vst3::kComponentHandlerIID)
      *object = static_cast<vst3::IComponentHandler*>(this);
    else if (iid == vst3::kComponentHandler3IID && mOffersMenus)
      *object = static_cast<vst3::IComponentHandler3*>(this);
    if (!*object)
      return vst3::kResultFalse;
    addRef();
    return vst3::kResultOk;
  }
  std::uint32_t addRef() override { return ++references; }
  std::uint32_t release() override { return --references; }

  vst3::tresult beginEdit(vst3::ParamID id) override { return Record("beginEdit", id, 0.0); }
  vst3::tresult performEdit(vst3::ParamID id, double value) override
  {
    return Record("performEdit", id, value);
  }
  vst3::tresult endEdit(vst3::ParamID id) override { return Record("endEdit", id, 0.0); }

  vst3::IContextMenu* createContextMenu(vst3::IPlugView* view, const vst3::ParamID* id) override
  {
    menuViews.push_back(view);
    return new vst3::ForwardingContextMenu(
        id ? std::optional(*id) : std::nullopt,
        [this](std::optional<vst3::ParamID> menuId, std::int32_t x, std::int32_t y) {
          menus.push_back({menuId, x, y});
        });
  }

  std::vector<Call> calls;
  std::vector<Menu> menus;
  std::vector<vst3::IPlugView*> menuViews;
  int references = 0;

private:
  vst3::tresult Record(const char* kind, vst3::ParamID id, double value)
  {
    calls.push_back({kind, id, value});
    return vst3::kResultOk;
  }

  bool mOffersMenus;
};

// One instance behind its VST 3 face, with a fake host, a host window whose root owner takes
// posted keys, and a recording web view. The group monitor is stopped so tests set learn state
// by hand. Steps of an editor's life are one call each.
class EditorTest : public testing::Test
{
protected:
  void SetUp() override
  {
    GetGroupRegistry().stop();
    instance = new vst3::Vst3Instance(MakePlug(iplug::InstanceInfo{}));
    instance->queryInterface(vst3::kEditControllerIID, reinterpret_cast<void**>(&controller));
    controller->setComponentHandler(&host);
  }

  void TearDown() override
  {
    if (view)
    {
      view->removed();
      view->release();
    }
    controller->release();
    instance->release();
  }

  BrimelStavemark& plug() { return static_cast<BrimelStavemark&>(instance->plugin()); }

  // The host opens the editor; the web view reports itself created.
  void Open()
  {
    if (!view)
      view = controller->createView("editor");
    ASSERT_EQ(view->attached(&window, "HWND"), vst3::kResultOk);
    plug().OnWebViewReady();
  }
  void Close() { view->removed(); }

  void Send(const std::string& message) { plug().OnMessageFromWebView(message.c_str()); }
  void Ready(const std::string& documentId = "doc-1")
  {
    Send(R"({"msg":"JSREADY","documentId":")" + documentId + R"("})");
  }
  // A page action or other tagged message as the page sends it.
  void SendTagged(int msgTag, const std::string& payload)
  {
    plug().OnMessage(msgTag, -1, static_cast<int>(payload.size()), payload.data());
  }

  // Scripts the page received that start with prefix.
  std::vector<std::string> ScriptsStarting(const std::string& prefix) const
  {
    std::vector<std::string> found;
    for (const std::string& script : webView.scripts)
      if (script.rfind(prefix, 0) == 0)
        found.push_back(script);
    return found;
  }

  ScopedDataHome home;
  FakeHost host;
  iplug::RecordingWebView webView;
  iplug::RecordingHostWindow rootOwner{nullptr};
  iplug::RecordingHostWindow window{&webView, 96, &rootOwner};
  vst3::Vst3Instance* instance = nullptr;
  vst3::IEditController* controller = nullptr;
  vst3::IPlugView* view = nullptr;
};
