/*
 * Lists the macOS web view's three user scripts with their injection times, and installs them on
 * the plugin through UseWebKit.
 */
#include "editor/macos/scripts/webkit_scripts.h"

#include "plugin/brimel_stavemark.h"

namespace stavemark
{

std::vector<iplug::WebKitUserScript> WebKitUserScripts()
{
  using enum iplug::WebKitInjectionTime;
  return {{std::string(kWebKitTransportScript), kDocumentStart},
          {std::string(kViewportMetaScript), kDocumentEnd},
          {std::string(kReadinessBootstrapScript), kDocumentStart}};
}

} // namespace stavemark

void BrimelStavemark::InstallWebKitScripts()
{
  UseWebKit(stavemark::WebKitUserScripts());
}
