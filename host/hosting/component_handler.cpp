/*
 * Turns the plug-in's calls on the host's component handler into calls of the host's functions:
 * edits go to the edit function, restart flags are recorded and passed on, and context menus are
 * made only when a popup function exists. Static tables of entry points back the two faces, each
 * pointing back at this object.
 */
#include "host/hosting/component_handler.h"

#include "host/hosting/context_menu.h"

using vst3::Entry;

namespace
{

const v3_component_handler_cpp kHandlerTable = {
    vst3::UnknownEntries<ComponentHandler>(),
    {Entry<&ComponentHandler::beginEdit>::Call, Entry<&ComponentHandler::performEdit>::Call,
     Entry<&ComponentHandler::endEdit>::Call, Entry<&ComponentHandler::restartComponent>::Call},
};

const v3_component_handler3_cpp kHandler3Table = {
    vst3::UnknownEntries<ComponentHandler>(),
    {Entry<&ComponentHandler::createContextMenu>::Call},
};

} // namespace

ComponentHandler::ComponentHandler(Edit edit, Popup popup, Restart restart)
    : mHandler{&kHandlerTable, this}, mHandler3{&kHandler3Table, this}, mEdit(std::move(edit)),
      mPopup(std::move(popup)), mRestart(std::move(restart))
{
}

vst3::tresult ComponentHandler::queryInterface(const v3_tuid iid, void** object)
{
  if (mPopup)
    return vst3::QueryFaces(*this, iid, object,
                            {{&v3_funknown_iid, &mHandler},
                             {&v3_component_handler_iid, &mHandler},
                             {&v3_component_handler3_iid, &mHandler3}});
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mHandler}, {&v3_component_handler_iid, &mHandler}});
}

vst3::tresult ComponentHandler::beginEdit(v3_param_id id)
{
  mEdit("beginEdit", id, std::nullopt);
  return vst3::kResultOk;
}

vst3::tresult ComponentHandler::performEdit(v3_param_id id, double value)
{
  mEdit("performEdit", id, value);
  return vst3::kResultOk;
}

vst3::tresult ComponentHandler::endEdit(v3_param_id id)
{
  mEdit("endEdit", id, std::nullopt);
  return vst3::kResultOk;
}

vst3::tresult ComponentHandler::restartComponent(std::int32_t flags)
{
  // Or'ed in before the function runs, so restartFlags() keeps the requests even when no function
  // was given: flags 1 then 4 leave 5.
  mRestartFlags |= flags;
  if (mRestart)
    mRestart(flags);
  return vst3::kResultOk;
}

v3_context_menu** ComponentHandler::createContextMenu(v3_plugin_view** view, const v3_param_id* id)
{
  if (!mPopup)
    return nullptr;
  // The lambda holds its own copy of the popup function and the view; a null id makes a menu for
  // the view itself.
  auto* menu = new ForwardingContextMenu(
      id ? std::optional(*id) : std::nullopt,
      [popup = mPopup, view](std::optional<v3_param_id> menuId, std::int32_t x, std::int32_t y) {
        popup(view, menuId, x, y);
      });
  // The menu's one reference passes to the plug-in, which releases it.
  return menu->Interface();
}
