#pragma once

#include "platform/vst3/api.h"

#include <functional>
#include <optional>

namespace vst3
{

// A host's context menu that hands each popup, with the parameter it was made for, to a
// function: how the offline host and the tests stand in for a host's menus. Heap-allocated
// with one reference; the last release deletes it.
class ForwardingContextMenu final : public IContextMenu
{
public:
  using Popup = std::function<void(std::optional<ParamID> id, std::int32_t x, std::int32_t y)>;

  ForwardingContextMenu(std::optional<ParamID> id, Popup popup) : mId(id), mPopup(std::move(popup))
  {
  }

  tresult queryInterface(InterfaceID, void** object) override
  {
    if (object)
      *object = nullptr;
    return kResultFalse;
  }
  std::uint32_t addRef() override { return ++mReferences; }
  std::uint32_t release() override
  {
    const std::uint32_t left = --mReferences;
    if (left == 0)
      delete this;
    return left;
  }
  tresult popup(std::int32_t x, std::int32_t y) override
  {
    mPopup(mId, x, y);
    return kResultOk;
  }

private:
  ~ForwardingContextMenu() = default;

  std::optional<ParamID> mId;
  Popup mPopup;
  std::uint32_t mReferences = 1;
};

} // namespace vst3
