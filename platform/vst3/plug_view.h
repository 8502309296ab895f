#pragma once

#include "platform/vst3/api.h"

#include <atomic>

namespace iplug
{
class Plugin;
}

namespace vst3
{

// Which of an instance's editor views shows the editor window: the one attached last. A host
// may attach a second view while the first is still open; the window moves to the second, and
// removing the first then leaves it alone.
struct EditorWindowHolder
{
  const IPlugView* view = nullptr;
};

// The editor's view of one instance: attached opens the plug-in's editor window in the host
// window and makes the view the one the host's context menus are made for; removed closes the
// window if this view still holds it. A removed view keeps its handles, so attaching it again
// brings the menus back. It keeps its instance alive through a reference to it; when the last
// reference to the view goes, the view closes the window if it holds it and takes its handles
// back from the plug-in.
class Vst3PlugView final : public IPlugView
{
public:
  // owner: the instance's reference-counted interface, held for the view's life; window: the
  // instance's record of the view holding the window, which outlives the view with owner.
  Vst3PlugView(FUnknown& owner, iplug::Plugin& plugin, EditorWindowHolder& window);

  tresult queryInterface(InterfaceID iid, void** object) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  tresult attached(void* parent, const char* type) override;
  tresult removed() override;

private:
  ~Vst3PlugView();
  // Detaches the view; closes the window only while this view holds it.
  void ReleaseWindow();

  FUnknown& mOwner;
  iplug::Plugin& mPlugin;
  EditorWindowHolder& mWindow;
  bool mAttached = false;
  std::atomic<std::uint32_t> mRefCount{1};
};

} // namespace vst3
