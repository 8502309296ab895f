/*
 * Keeps the items a plug-in adds to a host context menu and forwards its popup, with the parameter
 * id given at construction, to the stored function. The object counts its own references and
 * deletes itself when the last is released; the private destructor leaves release as the only way
 * it goes. Each item holds its target through a vst3::Ptr, and getItem hands out an extra
 * reference to it.
 */
#include "host/hosting/context_menu.h"

#include <algorithm>

using vst3::Entry;

namespace
{
const v3_context_menu_cpp kMenuTable = {
    vst3::UnknownEntries<ForwardingContextMenu>(),
    {Entry<&ForwardingContextMenu::getItemCount>::Call,
     Entry<&ForwardingContextMenu::getItem>::Call, Entry<&ForwardingContextMenu::addItem>::Call,
     Entry<&ForwardingContextMenu::removeItem>::Call, Entry<&ForwardingContextMenu::popup>::Call},
};
} // namespace

ForwardingContextMenu::ForwardingContextMenu(std::optional<v3_param_id> id, Popup popup)
    : mFace{&kMenuTable, this}, mId(id), mPopup(std::move(popup))
{
}

vst3::tresult ForwardingContextMenu::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_context_menu_iid, &mFace}});
}

std::uint32_t ForwardingContextMenu::release()
{
  const std::uint32_t left = --mReferences;
  if (left == 0)
    delete this;
  return left;
}

std::int32_t ForwardingContextMenu::getItemCount()
{
  return static_cast<std::int32_t>(mItems.size());
}

vst3::tresult ForwardingContextMenu::getItem(std::int32_t index, v3_context_menu_item* item,
                                             v3_context_menu_target*** target)
{
  if (!item || index < 0 || index >= getItemCount())
    return vst3::kInvalidArgument;
  const Item& found = mItems[static_cast<std::size_t>(index)];
  *item = found.item;
  if (target)
  {
    *target = found.target.get();
    // An item added with a null target yields null and takes no reference; otherwise the caller
    // gets its own reference to release.
    if (*target)
      v3_cpp_obj_ref(*target);
  }
  return vst3::kResultOk;
}

vst3::tresult ForwardingContextMenu::addItem(const v3_context_menu_item* item,
                                             v3_context_menu_target** target)
{
  if (!item)
    return vst3::kInvalidArgument;
  mItems.push_back({*item, vst3::Ptr<v3_context_menu_target>::Share(target)});
  return vst3::kResultOk;
}

vst3::tresult ForwardingContextMenu::removeItem(const v3_context_menu_item* item,
                                                v3_context_menu_target** target)
{
  if (!item)
    return vst3::kInvalidArgument;
  const auto found = std::find_if(mItems.begin(), mItems.end(), [&](const Item& candidate) {
    // An item matches only with both the same tag and the same target pointer, and only the first
    // match is erased; none gives kResultFalse.
    return candidate.item.tag == item->tag && candidate.target.get() == target;
  });
  if (found == mItems.end())
    return vst3::kResultFalse;
  mItems.erase(found);
  return vst3::kResultOk;
}

vst3::tresult ForwardingContextMenu::popup(std::int32_t x, std::int32_t y)
{
  mPopup(mId, x, y);
  return vst3::kResultOk;
}
