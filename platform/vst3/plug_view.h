#pragma once

#include "platform/vst3/interface_entry.h"
#include "platform/vst3/interface_ptr.h"

#include <atomic>

namespace vst3
{

class Vst3Instance;

// Which of an instance's editor views shows the editor window: the one attached last. A host
// may attach a second view while the first is still open; the window moves to the second, and
// removing the first then leaves it alone.
struct EditorWindowHolder
{
  const void* view = nullptr;
};

// The editor's view of one instance. Its platform is the Windows web view's ("HWND": the
// host's window); a host asking for another (an X11 or Cocoa window) hears that the platform is
// not supported and shows its own controls. attached opens the plug-in's editor window in the
// host window and makes the view the one the host's context menus are made for; removed closes
// the window if this view still holds it. A removed view keeps its handles, so attaching it
// again brings the menus back. The editor's own size changes go to the host through the
// view's frame; the frame's run loop may carry the instance's idle timer, but only while the
// frame is the view's. The view keeps its instance alive; when its last reference goes, it
// closes the window if it holds it and takes its handles back from the plug-in.
class Vst3PlugView
{
public:
  static constexpr const char* kPlatformType = "HWND";

  // window: the instance's record of the view holding the window, which outlives the view
  // together with the instance.
  Vst3PlugView(Vst3Instance& instance, EditorWindowHolder& window);
  Vst3PlugView(const Vst3PlugView&) = delete;
  Vst3PlugView& operator=(const Vst3PlugView&) = delete;

  // The view's interface, holding the one reference it is created with.
  v3_plugin_view** Interface() { return InterfacePointer<v3_plugin_view>(mFace); }

  tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef();
  std::uint32_t release();

  tresult isPlatformTypeSupported(const char* type);
  tresult attached(void* parent, const char* type);
  tresult removed();
  tresult onWheel(float distance);
  tresult onKeyDown(std::int16_t key, std::int16_t keyCode, std::int16_t modifiers);
  tresult onKeyUp(std::int16_t key, std::int16_t keyCode, std::int16_t modifiers);
  tresult getSize(v3_view_rect* rect);
  tresult onSize(v3_view_rect* rect);
  tresult onFocus(v3_bool state);
  tresult setFrame(v3_plugin_frame** frame);
  tresult canResize();
  tresult checkSizeConstraint(v3_view_rect* rect);

private:
  ~Vst3PlugView();
  // Detaches the view; closes the window only while this view holds it.
  void ReleaseWindow();
  v3_view_rect EditorRect() const;

  Face<Vst3PlugView> mFace;
  Vst3Instance& mInstance;
  EditorWindowHolder& mWindow;
  Ptr<v3_plugin_frame> mFrame;
  bool mAttached = false;
  std::atomic<std::uint32_t> mRefCount{1};
};

} // namespace vst3
