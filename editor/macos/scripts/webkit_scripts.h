#pragma once

#include "platform/webview/webkit/port.h"

#include <string_view>
#include <vector>

namespace stavemark
{

// The macOS web view's user scripts, embedded from the .js files beside this header: the
// page's transport to native code, the viewport meta element and the readiness bootstrap.
extern const std::string_view kWebKitTransportScript;
extern const std::string_view kViewportMetaScript;
extern const std::string_view kReadinessBootstrapScript;

// The three in injection order: transport at document start, viewport meta at document end,
// readiness bootstrap at document start.
std::vector<iplug::WebKitUserScript> WebKitUserScripts();

} // namespace stavemark
