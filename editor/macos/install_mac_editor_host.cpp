#include "editor/macos/mac_editor_host.h"
#include "plugin/brimel_stavemark.h"

void BrimelStavemark::InstallMacEditorHost()
{
  auto host = std::make_unique<MacEditorHost>(*this);
  host->NativeLoading().mNativeLoadingUIEnabled = true;
  host->NativeLoading().mLoadingTimeoutMs = 5000;
  mMacEditorHost = host.get();
  InstallEditorHost(std::move(host));
}
