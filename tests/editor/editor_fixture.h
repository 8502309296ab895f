#pragma once

#include "../plugin/plugin_test_support.h"
#include "group/group_registry.h"
#include "host/hosting/component_handler.h"
#include "platform/vst3/instance.h"
#include "platform/webview/recording_web_view.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// A VST 3 host's side of the editor: the component handler that hears the editor's edits and,
// when it offers menus, the context menus it pops up.
class FakeHost
{
public:
  struct Call
  {
    std::string kind;
    v3_param_id id;
    double value;
    bool operator==(const Call&) const = default;
  };
  struct Menu
  {
    std::optional<v3_param_id> id;
    int x;
    int y;
    bool operator==(const Menu&) const = default;
  };

  explicit FakeHost(bool offersMenus = true)
      : handler([this](const char* kind, v3_param_id id,
                       std::optional<double> value) { calls.push_back({kind, id, value.value_or(0.0)}); },
                offersMenus ? ComponentHandler::Popup(
                                  [this](v3_plugin_view** view, std::optional<v3_param_id> id,
                                         std::int32_t x, std::int32_t y) {
                                    menuViews.push_back(view);
                                    menus.push_back({id, x, y});
                                  })
                            : ComponentHandler::Popup())
  {
  }

  v3_component_handler** Interface() { return handler.Interface(); }

  std::vector<Call> calls;
  std::vector<Menu> menus;
  std::vector<v3_plugin_view**> menuViews;
  ComponentHandler handler;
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
    unknown = vst3::Ptr<v3_funknown>::Adopt(instance->Unknown());
    controller = unknown.Query<v3_edit_controller>(v3_edit_controller_iid);
    SetHandler(host.Interface());
  }

  void TearDown() override
  {
    if (view)
      view->removed(view.get());
  }

  void SetHandler(v3_component_handler** handler)
  {
    controller->set_component_handler(controller.get(), handler);
  }
  // The editor's view, made at its first opening.
  v3_plugin_view** CreateView()
  {
    view = vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
    return view.get();
  }
  vst3::tresult Attach(HostWindow& parent)
  {
    return view->attached(view.get(), &parent, "HWND");
  }

  BrimelStavemark& plug() { return static_cast<BrimelStavemark&>(instance->plugin()); }

  // The host opens the editor; the web view reports itself created.
  void Open()
  {
    if (!view)
      CreateView();
    ASSERT_EQ(Attach(window), vst3::kResultOk);
    plug().OnWebViewReady();
  }
  void Close() { view->removed(view.get()); }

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
  vst3::Ptr<v3_funknown> unknown;  // the reference the instance was made with
  vst3::Ptr<v3_edit_controller> controller;
  vst3::Ptr<v3_plugin_view> view;
};
