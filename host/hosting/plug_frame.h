#pragma once

#include "host/hosting/host_context.h"
#include "platform/vst3/interface_entry.h"

#include <atomic>
#include <functional>

// The host's frame around a plug-in's editor view (IPlugFrame): the view's size requests go
// to a function and are granted at once; the host's run loop is offered through it as well.
// The host owns it; the view's references are only counted.
class PlugFrame
{
public:
  using Resize = std::function<void(int width, int height)>;

  PlugFrame(HostContext& context, Resize resize);
  PlugFrame(const PlugFrame&) = delete;
  PlugFrame& operator=(const PlugFrame&) = delete;

  v3_plugin_frame** Interface() { return vst3::InterfacePointer<v3_plugin_frame>(mFace); }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }
  vst3::tresult resizeView(v3_plugin_view** view, v3_view_rect* rect);

private:
  vst3::Face<PlugFrame> mFace;
  HostContext& mContext;
  Resize mResize;
  std::atomic<std::uint32_t> mReferences{1};
};
