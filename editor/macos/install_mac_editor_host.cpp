/*
 * Builds and installs the macOS editor host with its loading overlay turned on and a five-second
 * timeout.
 */
#include "editor/macos/mac_editor_host.h"
#include "plugin/brimel_stavemark.h"

#if defined(__APPLE__)
#include "editor/macos/glue/cocoa_helper_view.h"
#endif

void BrimelStavemark::InstallMacEditorHost()
{
  auto host = std::make_unique<MacEditorHost>(*this);
  host->NativeLoading().mNativeLoadingUIEnabled = true;
  host->NativeLoading().mLoadingTimeoutMs = 5000;
#if defined(__APPLE__)
  host->SetHelperViewFactory(MakeCocoaHelperView);
#endif
  // Read before the move below, which leaves host empty.
  mMacEditorHost = host.get();
  InstallEditorHost(std::move(host));
}
