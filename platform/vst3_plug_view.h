#pragma once

#include "platform/vst3_api.h"

#include <atomic>

namespace iplug
{
class Plugin;
}

namespace vst3
{

// The editor's view of one instance: attached opens the plug-in's editor window in the host
// window, removed closes it. It keeps its instance alive through a reference to it; when the
// last reference to the view goes, the view closes the window if still open and takes its
// handles back from the plug-in.
class Vst3PlugView final : public IPlugView
{
public:
  // owner: the instance's reference-counted interface, held for the view's life.
  Vst3PlugView(FUnknown& owner, iplug::Plugin& plugin);

  tresult queryInterface(InterfaceID iid, void** object) override;
  std::uint32_t addRef() override;
  std::uint32_t release() override;

  tresult attached(void* parent, const char* type) override;
  tresult removed() override;

private:
  ~Vst3PlugView();

  FUnknown& mOwner;
  iplug::Plugin& mPlugin;
  bool mAttached = false;
  std::atomic<std::uint32_t> mRefCount{1};
};

} // namespace vst3
