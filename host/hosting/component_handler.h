#pragma once

#include "platform/vst3/interface_entry.h"

#include <atomic>
#include <functional>
#include <optional>

// The host's component handler of one instance (IComponentHandler, and IComponentHandler3 when
// the host offers context menus): the edits the plug-in announces and the menus it opens go to
// functions. The host owns it; the instance's references are only counted.
class ComponentHandler
{
public:
  // kind: "beginEdit", "performEdit" (with the value) or "endEdit".
  using Edit = std::function<void(const char* kind, v3_param_id id, std::optional<double> value)>;
  // A popup of a menu made for view and parameter id (none: the view's own menu), at x, y.
  using Popup = std::function<void(v3_plugin_view** view, std::optional<v3_param_id> id,
                                   std::int32_t x, std::int32_t y)>;

  // The flags of a restart the plug-in asks for.
  using Restart = std::function<void(std::int32_t flags)>;

  // Without a popup function the host offers no menus.
  explicit ComponentHandler(Edit edit, Popup popup = {}, Restart restart = {});
  ComponentHandler(const ComponentHandler&) = delete;
  ComponentHandler& operator=(const ComponentHandler&) = delete;

  v3_component_handler** Interface()
  {
    return vst3::InterfacePointer<v3_component_handler>(mHandler);
  }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }
  vst3::tresult beginEdit(v3_param_id id);
  vst3::tresult performEdit(v3_param_id id, double value);
  vst3::tresult endEdit(v3_param_id id);
  vst3::tresult restartComponent(std::int32_t flags);
  v3_context_menu** createContextMenu(v3_plugin_view** view, const v3_param_id* id);

  // References held: the host's own and those of the instances that keep it.
  std::uint32_t references() const { return mReferences; }
  // Restart requests the plug-in made (their flags, or'ed together).
  std::int32_t restartFlags() const { return mRestartFlags; }

private:
  vst3::Face<ComponentHandler> mHandler;
  vst3::Face<ComponentHandler> mHandler3;
  Edit mEdit;
  Popup mPopup;
  Restart mRestart;
  std::int32_t mRestartFlags = 0;
  std::atomic<std::uint32_t> mReferences{1};
};
