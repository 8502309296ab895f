#pragma once

#include "platform/vst3/interface_entry.h"
#include "platform/vst3/interface_ptr.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// A context menu the host makes for a plug-in's view (IContextMenu): it keeps the items the
// plug-in adds, and hands each popup, with the parameter the menu was made for, to a function:
// how the offline host and the tests stand in for a host's menus. Made on the heap with one
// reference, for the plug-in to release.
class ForwardingContextMenu
{
public:
  using Popup = std::function<void(std::optional<v3_param_id> id, std::int32_t x, std::int32_t y)>;

  ForwardingContextMenu(std::optional<v3_param_id> id, Popup popup);
  ForwardingContextMenu(const ForwardingContextMenu&) = delete;
  ForwardingContextMenu& operator=(const ForwardingContextMenu&) = delete;

  v3_context_menu** Interface() { return vst3::InterfacePointer<v3_context_menu>(mFace); }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release();
  std::int32_t getItemCount();
  vst3::tresult getItem(std::int32_t index, v3_context_menu_item* item,
                        v3_context_menu_target*** target);
  vst3::tresult addItem(const v3_context_menu_item* item, v3_context_menu_target** target);
  vst3::tresult removeItem(const v3_context_menu_item* item, v3_context_menu_target** target);
  vst3::tresult popup(std::int32_t x, std::int32_t y);

private:
  struct Item
  {
    v3_context_menu_item item;
    vst3::Ptr<v3_context_menu_target> target;
  };

  ~ForwardingContextMenu() = default;

  vst3::Face<ForwardingContextMenu> mFace;
  std::optional<v3_param_id> mId;
  Popup mPopup;
  std::vector<Item> mItems;
  std::atomic<std::uint32_t> mReferences{1};
};
