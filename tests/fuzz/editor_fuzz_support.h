#pragma once

#include "group/group_registry.h"
#include "platform/editor/web_view_delegate.h"
#include "platform/vst3/instance.h"
#include "platform/webview/host_window.h"
#include "plugin/brimel_stavemark.h"
#include "tests/scratch_folder.h"

#include <cmath>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <vector>

// A new instance behind its VST 3 face, for fuzzing its editor: its preferences go to a
// scratch folder and the group monitor is stopped, so each input runs alone.
inline vst3::Vst3Instance* NewFuzzInstance(vst3::Ptr<v3_edit_controller>& controller)
{
  static const ScratchFolder dataHome("stavemark-fuzz");
  ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
  GetGroupRegistry().stop();
  auto* instance = new vst3::Vst3Instance(MakePlug(iplug::InstanceInfo{}));
  controller = vst3::Ptr<v3_funknown>::Adopt(instance->Unknown())
                   .Query<v3_edit_controller>(v3_edit_controller_iid);
  return instance;
}

// Opens the instance's editor view in the host window, as a Windows host does.
inline vst3::Ptr<v3_plugin_view> OpenFuzzView(const vst3::Ptr<v3_edit_controller>& controller,
                                              HostWindow& window)
{
  auto view =
      vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
  view->attached(view.get(), &window, "HWND");
  return view;
}

// What must hold after any page message: the scripts the page received (of any character
// type) are within the limit, and every parameter is finite and within its range.
template <class Script>
void CheckEditorAfterMessage(BrimelStavemark& plug, const std::vector<Script>& scripts)
{
  for (const Script& script : scripts)
    if (script.size() > static_cast<std::size_t>(iplug::WebViewEditorDelegate::kMaxScriptLength))
      std::abort();
  for (int paramIdx = 0; paramIdx < plug.NParams(); ++paramIdx)
  {
    const iplug::IParam& param = *plug.GetParam(paramIdx);
    const double value = param.Value();
    if (!std::isfinite(value) || value < param.GetMin() || value > param.GetMax())
      std::abort();
  }
}
