#include "platform/vst3/plug_view.h"

#include "platform/plugin_base.h"
#include "platform/webview/host_window.h"

namespace vst3
{

Vst3PlugView::Vst3PlugView(FUnknown& owner, iplug::Plugin& plugin, EditorWindowHolder& window)
    : mOwner(owner), mPlugin(plugin), mWindow(window)
{
  mOwner.addRef();
}

Vst3PlugView::~Vst3PlugView()
{
  try
  {
    ReleaseWindow();
  }
  catch (...)
  {
  }
  if (mPlugin.HostPlugView() == this)
    mPlugin.ClearHostHandles();
  mOwner.release();
}

tresult Vst3PlugView::queryInterface(InterfaceID iid, void** object)
{
  if (!object)
    return kInvalidArgument;
  if (iid != kPlugViewIID)
  {
    *object = nullptr;
    return kResultFalse;
  }
  *object = static_cast<IPlugView*>(this);
  addRef();
  return kResultOk;
}

std::uint32_t Vst3PlugView::addRef()
{
  return mRefCount.fetch_add(1) + 1;
}

std::uint32_t Vst3PlugView::release()
{
  const std::uint32_t remaining = mRefCount.fetch_sub(1) - 1;
  if (remaining == 0)
    delete this;
  return remaining;
}

tresult Vst3PlugView::attached(void* parent, const char* /*type*/)
{
  if (!parent)
    return kInvalidArgument;
  if (mAttached)
    return kResultFalse;
  try
  {
    mPlugin.OpenWindow(static_cast<HostWindow*>(parent));
    mAttached = true;
    mWindow.view = this;
    mPlugin.SetHostHandles(mPlugin.ComponentHandler(), this);
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult Vst3PlugView::removed()
{
  if (!mAttached)
    return kResultFalse;
  try
  {
    ReleaseWindow();
    return kResultOk;
  }
  catch (...)
  {
    return kInternalError;
  }
}

void Vst3PlugView::ReleaseWindow()
{
  const bool held = mAttached && mWindow.view == this;
  mAttached = false;
  if (!held)
    return;
  mWindow.view = nullptr;
  mPlugin.CloseWindow();
}

} // namespace vst3
