/*
 * Registers the three Windows web view document scripts: the bridge first, then key-down and
 * key-up forwarding.
 */
#include "editor/scripts/windows_scripts.h"
#include "plugin/brimel_stavemark.h"

void BrimelStavemark::InstallWindowsWebViewScripts()
{
  SetWebView2DocumentScripts({stavemark::IPlugSendMsgBridgeScript,
                              stavemark::KeyDownForwardingScript,
                              stavemark::KeyUpForwardingScript});
}
