/*
 * Implements the editor's plug view: the constant kViewTable sends each host call through Entry to
 * a Vst3PlugView member, found through mFace. The reference count starts at one and the last
 * release deletes the view. Deleting it closes the window if this view holds it, clears the
 * plug-in's host handles if they name this view, and offers an empty run loop, all under the
 * instance's main-thread lock, before the instance is released.
 */
#include "platform/vst3/plug_view.h"

#include "platform/plugin_base.h"
#include "platform/vst3/instance.h"
#include "platform/webview/host_window.h"

#include <cstring>

namespace vst3
{
namespace
{

// The entries must follow v3_plugin_view's functions in order after FUnknown's three; a swapped
// pair would make the host reach the wrong member.
constexpr v3_plugin_view_cpp kViewTable = {
    UnknownEntries<Vst3PlugView>(),
    {Entry<&Vst3PlugView::isPlatformTypeSupported>::Call, Entry<&Vst3PlugView::attached>::Call,
     Entry<&Vst3PlugView::removed>::Call, Entry<&Vst3PlugView::onWheel>::Call,
     Entry<&Vst3PlugView::onKeyDown>::Call, Entry<&Vst3PlugView::onKeyUp>::Call,
     Entry<&Vst3PlugView::getSize>::Call, Entry<&Vst3PlugView::onSize>::Call,
     Entry<&Vst3PlugView::onFocus>::Call, Entry<&Vst3PlugView::setFrame>::Call,
     Entry<&Vst3PlugView::canResize>::Call, Entry<&Vst3PlugView::checkSizeConstraint>::Call},
};

} // namespace

Vst3PlugView::Vst3PlugView(Vst3Instance& instance, EditorWindowHolder& window)
    : mFace{&kViewTable, this}, mInstance(instance), mWindow(window)
{
  // Matched by the release at the end of the destructor, outside the lock's scope, so the lock is
  // gone before the instance may be deleted.
  mInstance.addRef();
}

Vst3PlugView::~Vst3PlugView()
{
  {
    const auto lock = mInstance.LockMainThread();
    // An exception here is swallowed so that clearing the handles and releasing the instance still
    // happen.
    try
    {
      ReleaseWindow();
    }
    catch (...)
    {
    }
    iplug::Plugin& plugin = mInstance.plugin();
    // A view attached later holds the handles now, and keeps them.
    if (plugin.HostPlugView() == Interface())
      plugin.ClearHostHandles();
    // The frame goes with the view, and so does its run loop.
    try
    {
      mInstance.OfferRunLoop(*this, {});
    }
    catch (...)
    {
    }
  }
  mInstance.release();
}

tresult Vst3PlugView::queryInterface(const v3_tuid iid, void** object)
{
  return QueryFaces(*this, iid, object,
                    {{&v3_funknown_iid, &mFace}, {&v3_plugin_view_iid, &mFace}});
}

std::uint32_t Vst3PlugView::addRef()
{
  return mRefCount.fetch_add(1) + 1;
}

std::uint32_t Vst3PlugView::release()
{
  // From a count of 1, fetch_sub returns 1 and remaining is 0, so the view is deleted; the local
  // copy is returned because members are gone.
  const std::uint32_t remaining = mRefCount.fetch_sub(1) - 1;
  if (remaining == 0)
    delete this;
  return remaining;
}

// A Windows build without the WebView2 glue has no web view to put in a host's window, and
// says so as the Linux build does to an X11 window.
#if defined(_WIN32) && !defined(STAVEMARK_WEBVIEW2_RUNTIME)
constexpr bool kHasWebView = false;
#else
constexpr bool kHasWebView = true;
#endif

tresult Vst3PlugView::isPlatformTypeSupported(const char* type)
{
  // A null type and a Windows build without WebView2 both answer false; otherwise only an exact
  // "HWND" match is true.
  return kHasWebView && type && std::strcmp(type, kPlatformType) == 0 ? kResultTrue
                                                                       : kResultFalse;
}

tresult Vst3PlugView::attached(void* parent, const char* type)
{
  if (!parent)
    return kInvalidArgument;
  // A second attach without removed in between answers false.
  if (isPlatformTypeSupported(type) != kResultTrue || mAttached)
    return kResultFalse;
  const auto lock = mInstance.LockMainThread();
  iplug::Plugin& plugin = mInstance.plugin();
  // The window's first size (its scale) already goes to the host.
  plugin.SetHostResize([this](int width, int height) {
    v3_view_rect rect{0, 0, width, height};
    // False while no frame is set or when the host refuses the size.
    return mFrame && mFrame->resize_view(mFrame.get(), Interface(), &rect) == kResultOk;
  });
  try
  {
    plugin.OpenWindow(static_cast<HostWindow*>(parent));
  }
  catch (...)
  {
    // The callback captures this and must not outlive a failed attach; the rethrown exception
    // becomes kInternalError in Entry.
    plugin.SetHostResize(nullptr);
    throw;
  }
  mAttached = true;
  // An earlier view's ReleaseWindow then sees it no longer holds the window and leaves it open.
  mWindow.view = this;
  plugin.SetHostHandles(plugin.ComponentHandler(), Interface());
  return kResultOk;
}

tresult Vst3PlugView::removed()
{
  if (!mAttached)
    return kResultFalse;
  const auto lock = mInstance.LockMainThread();
  ReleaseWindow();
  return kResultOk;
}

void Vst3PlugView::ReleaseWindow()
{
  // mAttached clears even when another view holds the window, so this view can be attached again.
  const bool held = mAttached && mWindow.view == this;
  mAttached = false;
  if (!held)
    return;
  mWindow.view = nullptr;
  mInstance.plugin().SetHostResize(nullptr);
  mInstance.plugin().CloseWindow();
}

// The page takes its keys and the wheel itself.
tresult Vst3PlugView::onWheel(float /*distance*/)
{
  return kResultFalse;
}

tresult Vst3PlugView::onKeyDown(std::int16_t, std::int16_t, std::int16_t)
{
  return kResultFalse;
}

tresult Vst3PlugView::onKeyUp(std::int16_t, std::int16_t, std::int16_t)
{
  return kResultFalse;
}

v3_view_rect Vst3PlugView::EditorRect() const
{
  const iplug::Plugin& plugin = mInstance.plugin();
  return {0, 0, plugin.GetEditorWidth(), plugin.GetEditorHeight()};
}

tresult Vst3PlugView::getSize(v3_view_rect* rect)
{
  if (!rect)
    return kInvalidArgument;
  *rect = EditorRect();
  return kResultOk;
}

// The editor keeps its own size; the host's window follows it.
tresult Vst3PlugView::onSize(v3_view_rect* rect)
{
  return rect ? kResultOk : kInvalidArgument;
}

tresult Vst3PlugView::onFocus(v3_bool /*state*/)
{
  return kResultOk;
}

tresult Vst3PlugView::setFrame(v3_plugin_frame** frame)
{
  const auto lock = mInstance.LockMainThread();
  // A null frame gives an empty holder, whose Query is empty too, so the run loop is withdrawn.
  mFrame = Ptr<v3_plugin_frame>::Share(frame);
  mInstance.OfferRunLoop(*this, mFrame.Query<v3_run_loop>(v3_run_loop_iid));
  return kResultOk;
}

tresult Vst3PlugView::canResize()
{
  return kResultFalse;
}

tresult Vst3PlugView::checkSizeConstraint(v3_view_rect* rect)
{
  if (!rect)
    return kInvalidArgument;
  const v3_view_rect editor = EditorRect();
  // The proposed top left stays and the editor's size is applied: a proposal of {10,20,500,500}
  // with an 800x600 editor becomes {10,20,810,620}.
  rect->right = rect->left + editor.right;
  rect->bottom = rect->top + editor.bottom;
  return kResultOk;
}

} // namespace vst3
